#pragma once
// OutsideText: text the program did not write (app, device, output, preset and file names)
// and how it is shown. Such a name can carry the invisible controls of bidirectional text,
// which would turn the words around it, and line breaks, which would take a one-line place
// over two. The log escapes those controls (escapedForLog); a view shows the name through
// shownName. Neither changes the name itself: models and stored settings keep it as it
// came. Pure functions; any thread.

#include <QString>

namespace mufflin::platform {

// The controls of bidirectional text: the marks (U+061C, U+200E, U+200F), the embeddings
// and overrides with their end (U+202A to U+202E) and the isolates with theirs (U+2066 to
// U+2069).
bool isBidiControl(char16_t c);

// A name as a view shows it: on one line, its line and paragraph breaks and tabs as
// spaces; without overrides, which turn letters against their own direction; its own
// embeddings and isolates kept only where the name closes them itself (an unclosed one
// would run on into the text after it, a stray end would close the text's own); and the
// whole inside a first-strong isolate (U+2068 ... U+2069), so its direction reaches
// nothing around it and the text it stands in keeps its own. Marks and right-to-left
// letters stay. Empty stays empty.
QString shownName(const QString& name);

} // namespace mufflin::platform
