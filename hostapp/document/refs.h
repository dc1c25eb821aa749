// Finding the documents, layers and channels that references designate.
#pragma once

#include <string>

#include "tessela/hostapp/action_value.h"
#include "tessela/hostapp/document_set.h"

namespace tessela::hostapp {

class Host;

// The element of class cls in the reference (innermost first), or null.
const RefElement* FindElement(const Reference& ref, TypeID cls);

// The document a reference designates through its element of class Dcmn, or the
// active document when it has none. Throws HostFailure (no such object) naming
// `operation` when it does not exist.
Document& ResolveDocument(Host& host, const Reference& ref, const std::string& operation);
Document& ResolveDocument(DocumentSet& set, const Reference& ref, const std::string& operation);
Document* FindDocument(DocumentSet& set, const RefElement& element);

// The position in state.layers of the layer one element designates (index, name,
// identifier, ordinal, offset; a class element is the target layer).
int ResolveLayer(const DocState& state, const RefElement& element, const std::string& operation);
int FindLayer(const DocState& state, const RefElement& element);  // -1 when none

// Channels: component channels are 0 .. colorChannels-1, alpha channels follow.
// The layer mask answers kMaskChannel.
inline constexpr int kMaskChannel = -2;
int ResolveChannel(const DocState& state, const RefElement& element, const std::string& operation);
int ChannelCount(const DocState& state);
std::string ChannelName(const DocState& state, int channel);

// "layer index 3", "document named \"x\"", ... for messages.
std::string Describe(const RefElement& element);

}  // namespace tessela::hostapp
