// What a system error number means, in the programs' language: one table for the errors that a
// user meets with files, shared by the exam and exambank.
#pragma once

// The Chinese text of an error number: the common ones by what they mean, any other as
// "系统错误N" (valid until the next call).
const char *errortext(int error);
