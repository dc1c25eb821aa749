// The application object ('capp'): what the host says about itself, from its
// settings. A property it does not have is an error, as the host answers it.
#include "tessela/hostapp/host.h"
#include "tessela/vocabulary.h"
#include "tessela/codes.h"

namespace tessela::hostapp {
namespace {

// Hosts before version 11 had no tabbed documents and no interface preference for them.
constexpr int kFirstVersionWithTabs = 11;

void GetApplication(Host& host, const Reference& ref, Descriptor& out) {
  const HostSettings& s = host.settings();
  Descriptor app;
  app.Put(code::keyHostName, Value::String(s.hostName));
  Descriptor version;
  version.Put(code::keyVersionMajor, Value::Integer(s.versionMajor));
  version.Put(code::keyVersionMinor, Value::Integer(s.versionMinor));
  version.Put(code::keyVersionFix, Value::Integer(s.versionFix));
  app.Put(code::keyHostVersion, Value::Object(code::keyHostVersion, std::move(version)));
  app.Put(StringIDToTypeID("buildNumber"), Value::String(s.BuildNumberText()));
  app.Put(code::keySize, Value::Integer(64));  // a 64-bit host
  app.Put(code::keyRulerUnits, Value::Enumerated(code::typeRulerUnits, s.rulerUnits));
  Descriptor color;
  color.Put(code::keyName, Value::String(s.colorSettingsName));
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
  app.Put(code::keyShowToolTips, Value::Boolean(s.showToolTips));
  AnswerProperty(ref, app, out);
}

const bool registered = RegisterGetter(code::classApplication, GetApplication);

}  // namespace
}  // namespace tessela::hostapp
