// What the Varnex stand-in of the module tests writes down, and how a test tells it
// how to answer. Both travel through the host's descriptor registry.
#pragma once

#include "tessela/host_api.h"

namespace stub {

constexpr TypeID C(const char (&s)[5]) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

// Registry key of the instructions (absent: answer with a result descriptor).
inline constexpr const char* kInstructions = "ModuleTest.Instructions";
inline constexpr TypeID kAnswer = C("Answ");        // long: 0 a result, 1 none, 2 fail
inline constexpr TypeID kFailCode = C("Code");      // long: the code to fail with
inline constexpr TypeID kRequestOthers = C("Reqs"); // bool: ask the other modules
inline constexpr TypeID kCallerKind = C("CKnd");    // long: caller kind to ask with (default: the record's)
inline constexpr TypeID kLoadedNames = C("Lded");   // text: names reported as already loaded, '|' between

// Registry keys of what the stand-in saw: one entry per call, "ModuleTest.Call.N"
// from 1, and the number of calls under "ModuleTest.Calls".
inline constexpr const char* kCallCount = "ModuleTest.Calls";
inline constexpr const char* kCallPrefix = "ModuleTest.Call.";
inline constexpr TypeID kCount = C("Cnt ");

// Fields of one call.
inline constexpr TypeID kDialogOption = C("Optn");  // long
inline constexpr TypeID kKeyCount = C("Keys");      // long: keys of the parameters, -1 for none
inline constexpr TypeID kModuleName = C("Name");    // text: 'TSMd'
inline constexpr TypeID kDataLength = C("DLen");    // long: length of 'TSDt', -1 when absent
inline constexpr TypeID kMergeFlag = C("TSFl");     // bool, copied from the parameters
inline constexpr TypeID kContextKept = C("Ctxt");   // bool: the record carries the stand-in's context
inline constexpr TypeID kRecordAddress = C("RecA"); // text: hex addresses ...
inline constexpr TypeID kIdentityAddress = C("IdnA");
inline constexpr TypeID kEntriesAddress = C("EntA");
inline constexpr TypeID kDescriptionsAddress = C("DscA");
inline constexpr TypeID kKind = C("Kind");          // long
inline constexpr TypeID kEntryCount = C("ECnt");    // long
inline constexpr TypeID kEntryNames = C("ENms");    // text: entry names, '|' between
inline constexpr TypeID kIdentityLines = C("IdnL"); // text: identity lines, '|' between
inline constexpr TypeID kSetNames = C("Sets");      // text: parsed names of every entry's sets, '|' between
inline constexpr TypeID kAboutIdentity = C("AIdn"); // long: length of 'Idnt' (about request)
inline constexpr TypeID kAboutPicture = C("APic");  // long: length of 'TSAb'
inline constexpr TypeID kAboutAlternate = C("AAlt");// long: length of 'TSAl'
inline constexpr TypeID kAboutFirstLine = C("AId0");// text: line 0 decoded from 'Idnt'
inline constexpr TypeID kAnswers = C("Answ");       // text: kinds of the records the others sent, '|' between
inline constexpr TypeID kAnswerContexts = C("ACtx");// bool: every answer carried the callback data

}  // namespace stub
