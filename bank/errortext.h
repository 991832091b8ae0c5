// What a system error number means, in the programs' language: one table for the errors that a
// user meets with files, shared by the exam and exambank.
#pragma once

// The Chinese text of a common error number; the C library's text for any other.
const char *errortext(int error);
