// Where this exambank is installed: init finds the sample banks beside it, record the exam
// whose group the attempt log is given.
#pragma once

#include <string>

// The folder that holds exambank's own binary, or "" when it cannot be told.
std::string programfolder();
