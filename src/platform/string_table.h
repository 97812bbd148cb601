// The module's built-in string table: the texts the system shows, by id,
// before any translation. The Windows module also carries them as a
// resource; this copy serves the portable build, the default UiHooks and tests.
#pragma once

// The text of `id`, or "" when the table has no such id.
const char* builtinText(int id);
