// The built-in list of common English words behind the generator's text
// mode: lower-case letters only (and "I"), each word once, roughly in order
// of frequency, most common first.
#pragma once

// The words; EnglishWordCount() of them.
const char* const* EnglishWords();
int EnglishWordCount();
