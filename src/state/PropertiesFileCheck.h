#pragma once

#include <juce_core/juce_core.h>

/*  JUCE's PropertiesFile reads its file with the framework's own parser and
    nothing in front of it: a named pipe in the file's place blocks the open
    for ever, an entity that names itself overflows the stack, "<?x?>y" in the
    root spins for ever, and the framework's compressed binary format expands
    a small file into gigabytes. The two settings files the instrument uses
    through it (the editor's theme and help, the standalone application's
    audio setup and state) are therefore read here first, through the guarded
    reader (state/XmlReading.h), and handed to the framework only when that
    reader finds a regular file within its bound holding an XML document of
    the properties file's own shape:
    - the root is PROPERTIES (the framework's binary formats are not XML and
      never reach it);
    - a value that begins with markup, which the framework parses again
      whenever it reads it as XML or saves the file, is a document the guarded
      reader reads too;
    - a value kept as a block of bytes in the framework's base64 form (the
      standalone's "filterState") declares no more bytes than its text holds:
      the framework allocates what the count says before decoding, and a
      negative count throws.
    A file refused is renamed beside itself with ".refused" appended
    (replacing an older one), with one line on standard error, so the
    defaults are used now and the next start finds no file. */

namespace qv::propertiesfile
{
/** Why the framework must not read `file` as a properties file, in a few
    words; empty when it may (also when there is no file at all).
    `blockKeys` names the values kept in the framework's base64 form. */
juce::String whyRefused (const juce::File& file, const juce::StringArray& blockKeys = {});

/** Checks `file` as above and moves a refused one aside, saying so on
    standard error after `maker` (as "Quorvane: "). True when the framework
    may now read the file (it passed, or nothing is left in its place);
    false when a refused file could be neither moved nor deleted. */
bool checkOrSetAside (const juce::File& file, const char* maker, const juce::StringArray& blockKeys = {});

/** The name a refused file is moved to: the file's own with ".refused" appended. */
juce::File setAsideName (const juce::File& file);
} // namespace qv::propertiesfile
