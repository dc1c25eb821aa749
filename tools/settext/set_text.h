// The readable text form of an action-set file, and its translation to and from
// the binary format (version 16) that module set blocks carry.
//
//   # comment
//   set "Portrait.atn" {
//     expanded true                      # optional fields default to false / 0
//     effect "Soft Focus" {
//       function-key 0  shift false  command-key false  colour 0  expanded false
//       command "gaussianBlur" {
//         title "Gaussian Blur"
//         enabled true                   # default true
//         dialog false  dialog-options 0  expanded false
//         descriptor "" 'GsnB' {         # class name, class ID; omitted: no descriptor
//           'Rds ' UntF '#Pxl' 2.5       # key, type, value
//         }
//       }
//     }
//   }
//
// IDs are written as 'abcd' (four-character code) or "stringID". Values by type:
//   alis "0a0b0c" (hex bytes)   bool true|false   doub 2.5   long -3
//   enum ID ID   TEXT "text"   type ID   UntF 'unit' 2.5
//   obj { Clss ID  Enmr ID ID ID  indx ID 3  name ID "text"  prop ID ID  rele ID -1 }
//   Objc "class name" ID { items }   VlLs { type value ... }
// Texts are UTF-8 with the escapes \" \\ \n \r \t \xNN and \uNNNN. Names and other
// unicode texts store each character as one UTF-16 unit; event IDs, titles and IDs
// are byte texts and take characters up to U+00FF only.
//
// The compiler also writes forms of the host's format that Varnex refuses to read
// (the event given as a code: command 'Mk  ' {...}; the types GlbO and GlbC; the
// reference form Idnt ID n; 'alis' list elements; any version number), so that test
// data can hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessela/protocol/action_data.h"

namespace tessela::settext {

// Compiles the text form into a binary set file. On failure returns false and sets
// error to "LINE:COLUMN: what"; out is then unspecified.
bool CompileSetText(const std::string& text, std::vector<uint8_t>& out, std::string& error);

// Writes a parsed set as text that compiles back to the same tree.
std::string PrintSetText(const protocol::ActionFile& file);

// Reads a binary set file (as stored on disk, neither deflated nor scrambled)
// through the same parser Varnex uses. On failure returns false and sets error to
// what was wrong, where in the set, and the byte offset.
bool ParseSetFile(const std::vector<uint8_t>& data, protocol::ActionFile& file, std::string& error);

}  // namespace tessela::settext
