// The exam: questions drawn at random from a bank, each graded at once.
#pragma once

// Runs one exam on the bank that changeopenfile left in fp, bank number banknumber, and
// records the attempt in the folder's log where it has one.
void answerq(int banknumber);
// Prints the verdict on typed against the stored answer; 1 when it is right. A lowercase
// letter is right for its uppercase answer, not the other way round.
int compare(char typed, char stored);
