// The module packer: reads a module manifest, compiles its set files, deflates and
// scrambles every block, checks that each block reads back, and writes the C++
// source of the module library's static data (plugins/module/module_library.h).
//
// Manifest (one item per line, '#' comments, "quotes" around words with blanks;
// file names are relative to the manifest):
//
//   kind 10
//   identity identity.txt            # at least twelve lines
//   descriptions descriptions.txt    # groups of four lines
//   about about.bmp                  # complete BMP files
//   about-alternate about-alt.bmp
//   entry "Tessela Core 2"           # starts an entry; later lines belong to it
//     flags 0x11
//     condition PSVersion 10 >= Mode RGB == &&
//     set sets/basic.txt             # text form, or a binary set file
//     set sets/broken.txt rejected   # test data Varnex must refuse to read
#pragma once

#include <string>
#include <vector>

namespace tessela::settext {

struct PackResult {
  std::string source;              // the generated C++ source
  std::vector<std::string> inputs; // every file read, for build dependencies
};

// Packs the module described by the manifest; false with error set ("FILE:LINE:
// what") when anything is wrong.
bool PackModule(const std::string& manifestPath, PackResult& result, std::string& error);

}  // namespace tessela::settext
