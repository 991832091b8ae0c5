// Keeping the banks: inserting questions, listing a bank and deleting a question.
#pragma once

// Takes a batch of new questions for a chosen bank and appends it to the bank file.
// Returns 1 when the batch is on disk, 0 when nothing was saved.
int addtest(void);
// Lists the bank loaded from fp; in mode 1 only that, in any other mode it then deletes one
// question, chosen by its number, from the file of bank.
void showtest(int mode, int bank);

struct Change;
// Tells what became of a change of a bank that the user asked for: the lines that say why it
// was not made, or that it was made with a warning. Returns 1 when it was made.
int reportchange(int made, const Change *change);
