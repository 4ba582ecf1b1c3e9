// The program's command line as the platform's 16-bit text: the program's
// path followed by its arguments, separated by blanks.
//
// One host argument may hold a blank that the engine would otherwise read as
// the end of an option's value. Such an argument is cut into its options
// (at each blank followed by a word that `starts_option` accepts), and in
// each piece a value holding a blank is quoted (/RUN:Menu X,1 becomes
// /RUN:'Menu X,1'); any other argument with a blank is enclosed whole in
// double quotes. An argument that carries its own quotes is taken as written.
#pragma once

#include <string>
#include <string_view>

namespace gestor {

// Tells whether a word begins a command-line option ("/APNAME:x", "--help").
using OptionStartTest = bool (*)(std::string_view word);

// UTF-8 arguments are decoded; characters outside Latin-1 become '?', and
// bytes that are not valid UTF-8 are taken as Latin-1.
std::u16string PlatCommandLine(int argc, char** argv, OptionStartTest starts_option);

}  // namespace gestor
