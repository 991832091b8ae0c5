// Keeping the banks: inserting questions, listing a bank and deleting a question.
#pragma once

// Takes a batch of new questions for a chosen bank and appends it to the bank file.
// Returns 1 when the batch is on disk, 0 when nothing was saved.
int addtest(void);
// Lists the bank loaded from fp; in mode 1 only that, in any other mode it then deletes one
// question, chosen by its number, from the file of bank.
void showtest(int mode, int bank);

// What a command that writes to a bank says of converting it to UTF-8 first.
inline constexpr char CONVERTED[] = "题库文件已转换为UTF-8编码";
inline constexpr char NOTCONVERTED[] = "题库文件不是UTF-8编码且未能转换,不能写入";
