/*
 * Turns the loaded catalogue into one nested host descriptor, for a run whose parameters ask for
 * it. CatalogueDescriptor walks the modules, and helpers build an owned descriptor for each
 * module, set and effect, which goes as an object into its parent's list. Building works from the
 * inside out: a list is filled before it is put under its key. The first failing write raises
 * through CheckOp, so no partial result is returned.
 */
#include "modules/catalogue_answer.h"

#include "modules/catalogue.h"
#include "tessela/frame.h"
#include "tessela/host_objects.h"

namespace varnex {

using tessela::frame::CheckOp;
using tessela::frame::DescriptorOwner;
using tessela::frame::Descriptors;
using tessela::frame::ListOwner;
using tessela::frame::Lists;

namespace {

// A false attribute is left out rather than written, so a reader must take a missing key as false.
void PutBooleanIf(PIActionDescriptor d, TypeID key, bool value) {
  if (value) CheckOp(Descriptors().PutBoolean(d, key, 1));
}

DescriptorOwner EffectDescriptor(const ActionSet& effect) {
  const PSActionDescriptorProcs& procs = Descriptors();
  DescriptorOwner d = tessela::frame::MakeDescriptor();
  CheckOp(procs.PutString(d.get(), kCatalogueName, effect.name.c_str()));
  CheckOp(procs.PutInteger(d.get(), kCatalogueCommands, effect.commands.Count()));
  PutBooleanIf(d.get(), kCataloguePreviewFit, effect.previewFit);
  PutBooleanIf(d.get(), kCataloguePreviewZoom, effect.previewZoom);
  CheckOp(procs.PutInteger(d.get(), kCatalogueSizeMode, effect.sizeMode));
  PutBooleanIf(d.get(), kCatalogueNeedsBackground, effect.needsBackground);
  PutBooleanIf(d.get(), kCatalogueTargetTopLayer, effect.targetTopLayer);
  if (effect.description != nullptr) CheckOp(procs.PutString(d.get(), kCatalogueDescription, effect.description));
  return d;
}

DescriptorOwner SetDescriptor(const ActionFile& set) {
  ListOwner effects = tessela::frame::MakeList();
  // The owner returned by EffectDescriptor is a temporary that lives until the end of the
  // statement, so its descriptor is still held while PutObject uses it.
  for (const ActionSet* effect : set.effects)
    if (effect != nullptr)
      CheckOp(Lists().PutObject(effects.get(), kCatalogueEffectClass, EffectDescriptor(*effect).get()));
  DescriptorOwner d = tessela::frame::MakeDescriptor();
  CheckOp(Descriptors().PutString(d.get(), kCatalogueName, set.name.c_str()));
  CheckOp(Descriptors().PutList(d.get(), kCatalogueEffects, effects.get()));
  return d;
}

DescriptorOwner ModuleDescriptor(const ActionModule& module) {
  const PSActionDescriptorProcs& procs = Descriptors();
  ListOwner sets = tessela::frame::MakeList();
  for (const ActionFile* set : module.sets)
    if (set != nullptr) CheckOp(Lists().PutObject(sets.get(), kCatalogueSetClass, SetDescriptor(*set).get()));
  DescriptorOwner d = tessela::frame::MakeDescriptor();
  CheckOp(procs.PutString(d.get(), kCatalogueName, module.name.c_str()));
  CheckOp(procs.PutInteger(d.get(), kCatalogueKind, module.order));
  // An empty text gets no key, so a missing key here stands for an empty string.
  if (!module.infoAddress.empty()) CheckOp(procs.PutString(d.get(), kCatalogueInfo, module.infoAddress.c_str()));
  if (!module.helpFile.empty()) CheckOp(procs.PutString(d.get(), kCatalogueHelp, module.helpFile.c_str()));
  CheckOp(procs.PutList(d.get(), kCatalogueSets, sets.get()));
  return d;
}

}  // namespace

bool AsksForCatalogue(PIActionDescriptor parameters) {
  int32_t has = 0;
  int32_t asked = 0;
  // The order matters: the value is read only once the key is known to exist. A null descriptor, a
  // missing key or a failing call counts as not asked.
  return parameters != nullptr && Descriptors().HasKey(parameters, kParamCatalogueRequest, &has) == 0 && has != 0 &&
         Descriptors().GetBoolean(parameters, kParamCatalogueRequest, &asked) == 0 && asked != 0;
}

PIActionDescriptor CatalogueDescriptor(const ModuleCatalogue& catalogue) {
  ListOwner modules = tessela::frame::MakeList();
  for (const ActionModule* module : catalogue.modules)
    if (module != nullptr)
      CheckOp(Lists().PutObject(modules.get(), kCatalogueModuleClass, ModuleDescriptor(*module).get()));
  DescriptorOwner result = tessela::frame::MakeDescriptor();
  CheckOp(Descriptors().PutList(result.get(), kCatalogueModules, modules.get()));
  // Ownership passes to the caller only here; until then an exception leaves the descriptor with
  // its owner.
  return result.release();
}

}  // namespace varnex
