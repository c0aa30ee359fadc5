// Recognises a sound file's format from its first bytes; the game's sound
// files have no extensions.
#pragma once

enum class SoundFormat { Unknown, Wave, OggVorbis, Mp3 };

// Unknown for a missing, unreadable or empty file, a directory, or content
// that is none of the three formats.
SoundFormat sound_file_format(const char* path);
// The same test on bytes already read (at most the first 16 are looked at).
SoundFormat sound_data_format(const unsigned char* data, unsigned long size);
