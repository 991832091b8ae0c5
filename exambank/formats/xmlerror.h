// libxml2's errors as the messages of the readers of XML (Moodle XML, the parts of Word's and
// Excel's files) say them.
#pragma once

#include <libxml/xmlerror.h>

#include <string>

// What e says, in the messages' language: the meaning of its code, with libxml2's own text
// after it where that names what is wrong (a tag, an entity, a character). A code that the
// table does not know is told by libxml2's text alone.
std::string xmlerrortext(const xmlError *e);
