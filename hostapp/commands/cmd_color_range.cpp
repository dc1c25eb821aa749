// ClrR: selects by colour from the sampled colours a recording keeps (Mnm  and Mxm ,
// Lab colours) and the fuzziness (Fzns), measured on the visible image. The
// predefined ranges (Clrs: reds, highlights, ...) are refused in words.
#include "command_support.h"
#include "tessela/hostapp/pixel_ops.h"
#include "tessela/codes.h"
#include "tessela/vocabulary.h"

namespace tessela::hostapp {
namespace {

using namespace cmd;
constexpr const char* kName = "Color Range";

void ReadLab(const Descriptor& args, TypeID key, double out[3]) {
  const Value* v = args.Find(key);
  if (v == nullptr) KeyFailure(kName, key, "is missing: only ranges of sampled colours can be selected", kNoSuchKey);
  if (v->type != typeObject || !v->object || v->classID != code::classLabColor)
    KeyFailure(kName, key, "must be a Lab colour object ('LbCl')", kWrongType);
  const TypeID parts[3] = {code::keyLuminance, code::keyA, code::keyB};
  const double low[3] = {0, -128, -128}, high[3] = {100, 127, 127};
  for (int i = 0; i < 3; ++i) {
    if (!OptionalNumber(kName, *v->object, parts[i], out[i]))
      KeyFailure(kName, key, "holds a colour without its component " + IDText(parts[i]), kNoSuchKey);
    if (out[i] < low[i] || out[i] > high[i])
      KeyFailure(kName, key, "holds a component " + IDText(parts[i]) + " outside its range", kParamErr);
  }
}

// A range as its enumeration names it: 'Rds ' is "reds" here, though the code's
// first name is the radius key's.
std::string RangeText(TypeID value) {
  for (const vocabulary::Term& t : vocabulary::Table())
    if (t.code == value && t.termName.starts_with("enum") && !t.stringID.empty())
      return "'" + FourCCText(value) + "' (" + std::string(t.stringID) + ")";
  return IDText(value);
}

void Run(CommandContext& ctx) {
  const TypeID colors = StringIDToTypeID("colors");
  if (const Value* kind = ctx.args.Find(colors); kind != nullptr && kind->type == typeEnumerated &&
                                                  kind->enumValue != StringIDToTypeID("sampledColors"))
    KeyFailure(kName, colors, "asks for the range " + RangeText(kind->enumValue) + "; only sampled colours are selected",
               kNotImplemented);
  int32_t model = 0;
  if (ctx.args.GetInteger(StringIDToTypeID("colorModel"), model) && model != 0)
    KeyFailure(kName, StringIDToTypeID("colorModel"), "is " + std::to_string(model) + "; only the Lab model (0) is known",
               kNotImplemented);
  ColorRangeSpec spec;
  ReadLab(ctx.args, code::keyMinimum, spec.minimum);
  ReadLab(ctx.args, code::keyMaximum, spec.maximum);
  OptionalNumber(kName, ctx.args, code::keyFuzziness, spec.fuzziness);
  Document& doc = DocumentOf(ctx.host, OptionalReference(kName, ctx.args, code::keyNull), kName);
  RequireEditable(doc, kName);
  const DocState& s = doc.state();
  DocState next = s;
  next.selection = MakeShared(ColorRangeSelection(CompositeImage(s, false), s.colorChannels(), spec));
  doc.Commit(std::move(next), kName);
}

const bool registered = RegisterCommand(
    {.event = code::eventColorRange,
     .name = kName,
     .keys = {{.key = code::keyFuzziness, .type = typeInteger, .min = 0, .max = 200, .help = "how far beyond the sampled colours the selection fades out"},
              {.key = code::keyMinimum, .type = typeObject, .help = "the lowest sampled colour, a Lab colour (LbCl)"},
              {.key = code::keyMaximum, .type = typeObject, .help = "the highest sampled colour, a Lab colour (LbCl)"},
              {.key = StringIDToTypeID("colorModel"), .type = typeInteger, .help = "recorded by newer editors; 0 (Lab) is the only model"},
              {.key = code::keyNull, .type = typeObjectReference, .help = "the document (default: the active one)"}},
     .run = Run});

}  // namespace
}  // namespace tessela::hostapp
