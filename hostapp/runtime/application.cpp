// The application object ('capp'): what the host says about itself, from its
// settings. A property it does not have is an error, as the host answers it.
#include "tessela/hostapp/host.h"
#include "tessela/vocabulary.h"

namespace tessela::hostapp {
namespace {

using vocabulary::FourCC;

// Hosts before version 11 had no tabbed documents and no interface preference for them.
constexpr int kFirstVersionWithTabs = 11;

void GetApplication(Host& host, const Reference& ref, Descriptor& out) {
  const HostSettings& s = host.settings();
  Descriptor app;
  app.Put(FourCC("HstN"), Value::String(s.hostName));
  Descriptor version;
  version.Put(FourCC("VrsM"), Value::Integer(s.versionMajor));
  version.Put(FourCC("VrsN"), Value::Integer(s.versionMinor));
  version.Put(FourCC("VrsF"), Value::Integer(s.versionFix));
  app.Put(FourCC("HstV"), Value::Object(FourCC("HstV"), std::move(version)));
  app.Put(StringIDToTypeID("buildNumber"), Value::String(s.BuildNumberText()));
  app.Put(FourCC("Sz  "), Value::Integer(64));  // a 64-bit host
  app.Put(FourCC("RlrU"), Value::Enumerated(FourCC("RlrU"), s.rulerUnits));
  Descriptor color;
  color.Put(FourCC("Nm  "), Value::String(s.colorSettingsName));
  color.Put(StringIDToTypeID("askMismatchOpening"), Value::Boolean(s.askWhenOpeningMismatch));
  color.Put(StringIDToTypeID("askMismatchPasting"), Value::Boolean(s.askWhenPastingMismatch));
  color.Put(StringIDToTypeID("askMissing"), Value::Boolean(s.askWhenOpeningMissingProfile));
  color.Put(StringIDToTypeID("workingRGB"), Value::String(s.workingRGBProfile));
  const TypeID colorKey = StringIDToTypeID("colorSettings");
  app.Put(colorKey, Value::Object(colorKey, std::move(color)));
  if (s.versionMajor >= kFirstVersionWithTabs) {
    Descriptor interface;
    interface.Put(StringIDToTypeID("openNewDocsAsTabs"), Value::Boolean(s.openNewDocsAsTabs));
    const TypeID interfaceKey = StringIDToTypeID("interfacePrefs");
    app.Put(interfaceKey, Value::Object(interfaceKey, std::move(interface)));
  }
  app.Put(FourCC("ShwT"), Value::Boolean(s.showToolTips));
  AnswerProperty(ref, app, out);
}

const bool registered = RegisterGetter(FourCC("capp"), GetApplication);

}  // namespace
}  // namespace tessela::hostapp
