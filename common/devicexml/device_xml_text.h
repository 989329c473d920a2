// The element rules of devicetable.xml shared by the tools' readers.
#pragma once

#include <stdint.h>

struct _xmlNode;

namespace devicexml {

// True for an element node of that name.
bool IsElement(const _xmlNode* node, const char* name);

// The text of an element is the content of its first child: null when the
// element has no child or its first child is not text.
const char* FirstChildText(const _xmlNode* element);

// The element's text as a number with base prefixes (0x hexadecimal, a
// leading 0 octal, else decimal); no text, or text without digits, gives 0.
int32_t AutoBaseNumber(const _xmlNode* element);

}  // namespace devicexml
