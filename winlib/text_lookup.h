// The one lookup every built-in library text passes through before it is shown.
#pragma once

// Copies the text (at most 128 characters) into a shared buffer, cut to max_length
// when 0 < max_length < its length. The result is valid until the next call.
const char* translate_text(const char* text, int max_length);
