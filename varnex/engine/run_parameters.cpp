/*
 * Translates between the host's descriptor of run parameters and the RunContext of a run. Reading
 * picks one of three request kinds by the keys present and changes only the fields it finds, so
 * stored settings show through where a key is missing. Writing builds a batch descriptor with the
 * same keys, which the batch reader can take back. Most reads tolerate failure, while a failed
 * write ends in an exception.
 */
#include "engine/run_parameters.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tessela/frame.h"
#include "tessela/host_objects.h"

namespace varnex {

using tessela::frame::CheckOp;
using tessela::frame::Descriptors;
using tessela::frame::DescriptorOwner;
using tessela::frame::ListOwner;
using tessela::frame::Lists;

namespace {

constexpr uint32_t kNameCapacity = 256;

// Names in a batch are read with a fixed capacity and the result of the read isn't checked. A
// missing key therefore isn't an error here; it surfaces later as a name that can't be resolved.
std::string ReadName(PIActionDescriptor item, TypeID key) {
  std::string name;
  tessela::frame::ReadString(item, key, kNameCapacity, name);
  return name;
}

// A pixel count taken from a float value, truncated; values no 32-bit count can
// hold are not taken.
int32_t TruncatedPixels(double value) {
  // Casting a double outside the range of int32_t is undefined, so such values give 0, which
  // counts as no size. Truncation goes towards zero, hence the uneven bounds: 2147483647.9 becomes
  // 2147483647 and -2147483648.9 becomes -2147483648, and both fit.
  if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
  return static_cast<int32_t>(value);
}

// Reads 'Wdth' or 'Hght' of an item: pixels for '#Pxl', points for '#Rlt'.
void ReadLength(PIActionDescriptor item, TypeID key, int32_t& pixels, double& points) {
  TypeID unit = 0;
  double value = 0;
  // One key serves both units, so a call fills at most one of the two outputs. A failed read or
  // another unit leaves both as they were.
  if (Descriptors().GetUnitFloat(item, key, &unit, &value) != 0) return;
  if (unit == kParamUnitPixels)
    pixels = TruncatedPixels(value);
  else if (unit == kParamUnitDistance && std::isfinite(value))
    points = value;
}

TesselaAction ReadItem(PIActionDescriptor item) {
  TesselaAction action;
  action.module = ReadName(item, kParamModule);
  action.set = ReadName(item, kParamSet);
  action.effect = ReadName(item, kParamEffect);

  ResizeSpec resize;
  ReadLength(item, kParamWidth, resize.pixelWidth, resize.width);
  ReadLength(item, kParamHeight, resize.pixelHeight, resize.height);
  double resolution = 0;
  if (Descriptors().GetFloat(item, kParamResolution, &resolution) == 0 && std::isfinite(resolution))
    resize.resolution = resolution;
  int32_t hasResample = 0;
  // The presence of the key is what counts, not its value. This agrees with WriteRunParameters,
  // which puts the key only when resampling is on.
  resize.resample = Descriptors().HasKey(item, kParamResample, &hasResample) == 0 && hasResample != 0;
  // The resize is attached only if something in it was given, so an item without size keys keeps
  // an empty resize and writes none back.
  if (resize.pixelWidth != 0 || resize.pixelHeight != 0 || resize.width != 0 || resize.height != 0 ||
      resize.resolution != 0 || resize.resample)
    action.resize = resize;

  int32_t mask = 0;
  if (Descriptors().GetBoolean(item, kParamCreateMask, &mask) == 0 && mask != 0) {
    int32_t hide = 0;
    // The mode is set only when the hide flag can be read as well; a mask flag alone leaves
    // maskMode at its default. WriteRunParameters writes the two flags together.
    if (Descriptors().GetBoolean(item, kParamHideEffect, &hide) == 0) action.maskMode = hide ? kMaskHide : kMaskReveal;
  }
  return action;
}

void ReadBoolean(PIActionDescriptor d, TypeID key, bool& flag) {
  int32_t value = 0;
  // A failed read keeps the flag's current value, which is how the stored settings survive a
  // descriptor without this key.
  if (Descriptors().GetBoolean(d, key, &value) == 0) flag = value != 0;
}

// Reads a raw data block; returns the code of the read (the block stays empty on failure).
SPErr ReadBlock(PIActionDescriptor d, TypeID key, std::vector<uint8_t>& block) {
  block.clear();
  int32_t length = 0;
  SPErr err = Descriptors().GetDataLength(d, key, &length);
  if (err != 0 || length <= 0) return err;
  // The data goes into a local vector and is moved out only after a successful read, so a
  // half-filled block can't reach the context.
  std::vector<uint8_t> data(static_cast<size_t>(length));
  err = Descriptors().GetData(d, key, data.data());
  if (err == 0) block = std::move(data);
  return err;
}

SPErr ReadBatch(PIActionDescriptor d, RunContext& context) {
  ListOwner list;
  SPErr err = Descriptors().GetList(d, kParamItems, list.out());
  if (err != 0) return err;
  uint32_t count = 0;
  // A failed count is treated as an empty list. The batch then isn't of size one, so showBatch is
  // set below.
  if (Lists().GetCount(list.get(), &count) != 0) count = 0;
  for (uint32_t i = 0; i < count; ++i) {
    DescriptorOwner item;
    TypeID cls = 0;
    // An unreadable item is skipped and the rest are kept: three items with a bad second one give
    // a batch of two.
    if (Lists().GetObject(list.get(), i, &cls, item.out()) != 0 || !item) continue;
    context.batch.push_back(ReadItem(item.get()));
  }
  // A single item also becomes the context's current module, set and effect. No items, or two and
  // more, ask for the batch view instead.
  if (context.batch.size() == 1) {
    context.module = context.batch.front().module;
    context.set = context.batch.front().set;
    context.effect = context.batch.front().effect;
  } else {
    context.showBatch = true;
  }
  ReadBoolean(d, kParamMergeResults, context.mergeResults);
  ReadBoolean(d, kParamCreateMask, context.createMask);
  if (context.createMask) ReadBoolean(d, kParamHideEffect, context.hideEffect);
  return err;
}

SPErr ReadStartRequest(PIActionDescriptor d, RunContext& context) {
  uint32_t length = 0;
  SPErr err = Descriptors().GetStringLength(d, kParamModule, &length);
  if (err != 0) return err;
  std::string name(static_cast<size_t>(length) + 1, '\0');
  err = Descriptors().GetString(d, kParamModule, name.data(), length + 1);
  if (err != 0) return err;
  // The buffer was one byte longer than the name to hold the terminator. Cutting at the first zero
  // byte removes it, along with anything the host left unfilled.
  name.resize(std::char_traits<char>::length(name.c_str()));
  context.module = std::move(name);
  return 0;
}

}  // namespace

SPErr ReadRunParameters(PIActionDescriptor d, RunContext& context) {
  if (d == nullptr) return 0;
  int32_t has = 0;
  // The order matters: a descriptor with both keys is read as a batch. A failed HasKey counts as
  // an absent key, and a descriptor with neither key is taken as an about request.
  if (Descriptors().HasKey(d, kParamItems, &has) == 0 && has) return ReadBatch(d, context);
  if (Descriptors().HasKey(d, kParamModule, &has) == 0 && has) return ReadStartRequest(d, context);
  ReadBlock(d, kParamIdentity, context.identity);
  ReadBlock(d, kParamAboutImage, context.aboutImage);
  return ReadBlock(d, kParamAboutAltImage, context.aboutAltImage);
}

SPErr WriteRunParameters(const RunContext& context, PIActionDescriptor* out) {
  const PSActionDescriptorProcs& descriptors = Descriptors();
  ListOwner list = tessela::frame::MakeList();
  for (const TesselaAction& action : context.batch) {
    DescriptorOwner item = tessela::frame::MakeDescriptor();
    CheckOp(descriptors.PutString(item.get(), kParamModule, action.module.c_str()));
    CheckOp(descriptors.PutString(item.get(), kParamSet, action.set.c_str()));
    CheckOp(descriptors.PutString(item.get(), kParamEffect, action.effect.c_str()));
    if (action.resize) {
      const ResizeSpec& r = *action.resize;
      // Zero means not given, so no key is written for it and ReadLength leaves the field
      // untouched when the descriptor is read back.
      if (r.pixelWidth != 0) CheckOp(descriptors.PutUnitFloat(item.get(), kParamWidth, kParamUnitPixels, r.pixelWidth));
      if (r.pixelHeight != 0) CheckOp(descriptors.PutUnitFloat(item.get(), kParamHeight, kParamUnitPixels, r.pixelHeight));
      if (r.width != 0) CheckOp(descriptors.PutUnitFloat(item.get(), kParamWidth, kParamUnitDistance, r.width));
      if (r.height != 0) CheckOp(descriptors.PutUnitFloat(item.get(), kParamHeight, kParamUnitDistance, r.height));
      if (r.resolution != 0) CheckOp(descriptors.PutFloat(item.get(), kParamResolution, r.resolution));
      if (r.resample) CheckOp(descriptors.PutBoolean(item.get(), kParamResample, 1));
    }
    if (action.maskMode > kMaskNone) {
      CheckOp(descriptors.PutBoolean(item.get(), kParamCreateMask, 1));
      CheckOp(descriptors.PutBoolean(item.get(), kParamHideEffect, action.maskMode == kMaskHide));
    }
    CheckOp(Lists().PutObject(list.get(), kParamItemClass, item.get()));
  }
  DescriptorOwner result = tessela::frame::MakeDescriptor();
  CheckOp(descriptors.PutList(result.get(), kParamItems, list.get()));
  CheckOp(descriptors.PutBoolean(result.get(), kParamMergeResults, context.mergeResults));
  // The mask flags at the top level apply to a merged result or a single item. In other batches
  // the items carry their own flags, written above.
  if (context.mergeResults || context.batch.size() == 1) {
    CheckOp(descriptors.PutBoolean(result.get(), kParamCreateMask, context.createMask));
    if (context.createMask) CheckOp(descriptors.PutBoolean(result.get(), kParamHideEffect, context.hideEffect));
  }
  *out = result.release();
  // The result is released to the caller only after the last checked operation. If one throws
  // earlier, the owners free what was built and out isn't touched.
  return 0;
}

}  // namespace varnex
