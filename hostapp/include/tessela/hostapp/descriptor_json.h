// Descriptors written as JSON with typed values (docs/descriptor-json.md): what a
// user hands the command-line program to play an event, and how the program
// shows descriptors.
#pragma once

#include <string>

#include "tessela/hostapp/action_value.h"

namespace tessela::hostapp {

// Reads a descriptor from JSON text. Throws HostFailure (kBadParameter) naming
// `source` (a file name, or a description), the line and column and what is wrong.
Descriptor DescriptorFromJson(const std::string& text, const std::string& source);

// Writes a descriptor as JSON that DescriptorFromJson reads back to an equal one.
// indent: spaces per level; 0 writes one line.
std::string DescriptorToJson(const Descriptor& d, int indent = 2);

// An ID as the JSON form writes it: four-character codes as they are, string IDs
// as their text ("sid:" before a string ID of exactly four characters).
std::string IDToJson(TypeID id);
// The reverse: exactly four characters are a code, any other text a string ID;
// "sid:TEXT" is always a string ID and "code:XXXX" always a code.
TypeID IDFromJson(const std::string& text);

}  // namespace tessela::hostapp
