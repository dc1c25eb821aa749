// The host interface as the Tessela plug-ins and the Tessela host speak it.
//
// These declarations are our own: suites are C structs of function pointers whose
// positions are fixed (the plug-ins index them by position), every position a host
// does not implement answers kNotImplemented. Both sides of the plug-in boundary
// compile this one header, so layout changes here are ABI changes.
#ifndef TESSELA_HOST_API_H
#define TESSELA_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------
typedef int32_t SPErr;   // 32-bit result of suite access and entry points
typedef int16_t OSErr;   // 16-bit result of descriptor and play operations
typedef uint32_t TypeID; // four-character code or run-time ID of a string ID

typedef struct TsDescriptor* PIActionDescriptor;
typedef struct TsReference* PIActionReference;
typedef struct TsList* PIActionList;
typedef struct TsHandleRec* Handle; // host handle: opaque, sized, lockable memory
typedef struct TsZString* ASZString;
typedef struct TsPlugin* SPPluginRef;
typedef struct TsFileSpec* SPPlatformFileSpec;
typedef struct TsChannelPort* PIChannelPort;

// Four-character code, first character in the highest byte.
#define TS_FOURCC(a, b, c, d) \
  ((TypeID)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | \
            ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

// Result codes used across the boundary.
enum {
  kNoErr = 0,
  kUserCanceled = -128,
  kParamErr = -50,
  kMemFullErr = -108,
  kNilHandleErr = -109,
  kPlugInHostInsufficient = -30900,
  kDepthNotSupported = -30914,
  kErrParm = 0x5061726D,   // 'Parm'
  kNotImplemented = 0x21494D50, // '!IMP'
  kBadParameter = 0x50617261,   // 'Para': null or foreign argument
  kUnknownEvent = 0x21457674,   // '!Evt'
  kNoSuchKey = 0x214B6579,      // '!Key'
  kWrongType = 0x21547970       // '!Typ'
};

// Value types of descriptors and lists (the codes the binary action format stores).
enum {
  typeInteger = 0x6C6F6E67,      // 'long'
  typeFloat = 0x646F7562,        // 'doub'
  typeUnitFloat = 0x556E7446,    // 'UntF'
  typeChar = 0x54455854,         // 'TEXT'
  typeBoolean = 0x626F6F6C,      // 'bool'
  typeValueList = 0x566C4C73,    // 'VlLs'
  typeObject = 0x4F626A63,       // 'Objc'
  typeGlobalObject = 0x476C624F, // 'GlbO'
  typeEnumerated = 0x656E756D,   // 'enum'
  typeObjectReference = 0x6F626A20, // 'obj '
  typeType = 0x74797065,         // 'type'
  typeGlobalClass = 0x476C6243,  // 'GlbC'
  typeAlias = 0x616C6973,        // 'alis'
  typeRawData = 0x74647461       // 'tdta'
};

// Reference forms.
enum {
  formClass = 0x436C7373,      // 'Clss'
  formEnumerated = 0x456E6D72, // 'Enmr'
  formIdentifier = 0x49646E74, // 'Idnt'
  formIndex = 0x696E6478,      // 'indx'
  formName = 0x6E616D65,       // 'name'
  formOffset = 0x72656C65,     // 'rele'
  formProperty = 0x70726F70    // 'prop'
};

// Dialog (play) options.
enum { kDialogDontDisplay = 0, kDialogDisplay = 1, kDialogSilent = 2 };

// Every suite position that a host leaves out is filled with a function of this
// shape answering kNotImplemented.
typedef SPErr (*TsUnimplementedProc)(void);

// ---------------------------------------------------------------------------
// Basic suite (handed to the plug-in in every entry message)
// ---------------------------------------------------------------------------
typedef struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite); // 0
  SPErr (*ReleaseSuite)(const char* name, int32_t version);                    // 1
  int32_t (*IsEqual)(const char* a, const char* b);                            // 2
  SPErr (*AllocateBlock)(size_t size, void** block);                          // 3
  SPErr (*FreeBlock)(void* block);                                             // 4
  SPErr (*ReallocateBlock)(void* block, size_t size, void** newBlock);        // 5
  TsUnimplementedProc Undefined;                                               // 6
} SPBasicSuite;

// ---------------------------------------------------------------------------
// Suite names and versions
// ---------------------------------------------------------------------------
#define kPSActionDescriptorSuite "df135115-c769-11d0-8079-00c04fd7ec47"
#define kPSActionDescriptorSuiteVersion 3
#define kPSActionReferenceSuite "df135117-c769-11d0-8079-00c04fd7ec47"
#define kPSActionReferenceSuiteVersion 3
#define kPSActionListSuite "df135116-c769-11d0-8079-00c04fd7ec47"
#define kPSActionListSuiteVersion 2
#define kPSActionControlSuite "bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee"
#define kPSActionControlSuiteVersion 2
#define kPSBasicActionControlSuite "3eb7c480-8797-11d1-8da7-00c04fd5f7ee"
#define kPSBasicActionControlSuiteVersion 2
#define kPSDescriptorRegistrySuite "61e608b0-40fd-11d1-8da3-00c04fd5f7ee"
#define kPSDescriptorRegistrySuiteVersion 1
#define kPSHandleSuite "Photoshop Handle Suite for Plug-ins"
#define kPSHandleSuiteVersion 2
#define kPSUIHooksSuite "Photoshop UIHooks Suite for Plug-ins"
#define kPSUIHooksSuiteVersion 1
#define kASZStringSuite "AS ZString Suite"
#define kASZStringSuiteVersion 1
#define kSPAccessSuite "SP Access Suite"
#define kSPAccessSuiteVersion 3
#define kPSGetFileListSuite "Photoshop GetFileList Suite for Plug-ins"
#define kPSGetFileListSuiteVersion 4
#define kPSBufferSuite "Photoshop Buffer Suite for Plug-ins"
#define kPSBufferSuiteVersion 1
#define kPSChannelPortsSuite "Photoshop ChannelPorts Suite for Plug-ins"
#define kPSChannelPortsSuiteVersion 3
#define kSPRuntimeSuite "SP Runtime Suite"
#define kSPRuntimeSuiteVersion 5
#define kPSPropertySuite "Photoshop Property Suite for Plug-ins"
#define kPSPropertySuiteVersion 1
#define kPSAliasSuite "Photoshop Alias Utility Suite"
#define kPSAliasSuiteVersion 1
#define kPSResourceSuite "Photoshop Resource Suite for Plug-ins"
#define kPSResourceSuiteVersion 3
#define kSPPluginsSuite "SP Plug-ins Suite"
#define kSPPluginsSuiteVersion 4
#define kPSGetPathSuite "Photoshop GetPath Suite for Plug-ins"
#define kPSGetPathSuiteVersion 1

// ---------------------------------------------------------------------------
// Action descriptor suite, version 3
// ---------------------------------------------------------------------------
typedef struct PSActionDescriptorProcs {
  SPErr (*Make)(PIActionDescriptor* descriptor);                                  // 0
  SPErr (*Free)(PIActionDescriptor descriptor);                                   // 1
  SPErr (*GetType)(PIActionDescriptor d, TypeID key, TypeID* type);               // 2
  SPErr (*GetKey)(PIActionDescriptor d, uint32_t index, TypeID* key);             // 3
  SPErr (*HasKey)(PIActionDescriptor d, TypeID key, int32_t* hasKey);             // 4
  SPErr (*GetCount)(PIActionDescriptor d, uint32_t* count);                       // 5
  SPErr (*IsEqual)(PIActionDescriptor a, PIActionDescriptor b, int32_t* isEqual); // 6
  SPErr (*Erase)(PIActionDescriptor d, TypeID key);                               // 7
  SPErr (*Clear)(PIActionDescriptor d);                                           // 8
  SPErr (*PutInteger)(PIActionDescriptor d, TypeID key, int32_t value);           // 9
  SPErr (*PutFloat)(PIActionDescriptor d, TypeID key, double value);              // 10
  SPErr (*PutUnitFloat)(PIActionDescriptor d, TypeID key, TypeID unit, double value); // 11
  SPErr (*PutString)(PIActionDescriptor d, TypeID key, const char* text);         // 12
  SPErr (*PutBoolean)(PIActionDescriptor d, TypeID key, int32_t value);           // 13
  SPErr (*PutList)(PIActionDescriptor d, TypeID key, PIActionList list);          // 14
  SPErr (*PutObject)(PIActionDescriptor d, TypeID key, TypeID cls, PIActionDescriptor value); // 15
  SPErr (*PutGlobalObject)(PIActionDescriptor d, TypeID key, TypeID cls, PIActionDescriptor value); // 16
  SPErr (*PutEnumerated)(PIActionDescriptor d, TypeID key, TypeID enumType, TypeID value); // 17
  SPErr (*PutReference)(PIActionDescriptor d, TypeID key, PIActionReference ref); // 18
  SPErr (*PutClass)(PIActionDescriptor d, TypeID key, TypeID cls);                // 19
  SPErr (*PutGlobalClass)(PIActionDescriptor d, TypeID key, TypeID cls);          // 20
  SPErr (*PutAlias)(PIActionDescriptor d, TypeID key, Handle alias);              // 21
  SPErr (*GetInteger)(PIActionDescriptor d, TypeID key, int32_t* value);          // 22
  SPErr (*GetFloat)(PIActionDescriptor d, TypeID key, double* value);             // 23
  SPErr (*GetUnitFloat)(PIActionDescriptor d, TypeID key, TypeID* unit, double* value); // 24
  SPErr (*GetStringLength)(PIActionDescriptor d, TypeID key, uint32_t* length);   // 25
  // Copies at most maxLength bytes including the terminating zero; a longer string is cut.
  SPErr (*GetString)(PIActionDescriptor d, TypeID key, char* text, uint32_t maxLength); // 26
  SPErr (*GetBoolean)(PIActionDescriptor d, TypeID key, int32_t* value);          // 27
  SPErr (*GetList)(PIActionDescriptor d, TypeID key, PIActionList* list);         // 28 (caller frees)
  SPErr (*GetObject)(PIActionDescriptor d, TypeID key, TypeID* cls, PIActionDescriptor* value); // 29
  SPErr (*GetGlobalObject)(PIActionDescriptor d, TypeID key, TypeID* cls, PIActionDescriptor* value); // 30
  SPErr (*GetEnumerated)(PIActionDescriptor d, TypeID key, TypeID* enumType, TypeID* value); // 31
  SPErr (*GetReference)(PIActionDescriptor d, TypeID key, PIActionReference* ref); // 32
  SPErr (*GetClass)(PIActionDescriptor d, TypeID key, TypeID* cls);               // 33
  SPErr (*GetGlobalClass)(PIActionDescriptor d, TypeID key, TypeID* cls);         // 34
  SPErr (*GetAlias)(PIActionDescriptor d, TypeID key, Handle* alias);             // 35 (caller disposes)
  TsUnimplementedProc reserved36;                                                 // 36
  TsUnimplementedProc reserved37;                                                 // 37
  TsUnimplementedProc reserved38;                                                 // 38
  SPErr (*AsHandle)(PIActionDescriptor d, Handle* handle);                        // 39 (caller disposes)
  SPErr (*HandleToDescriptor)(Handle handle, PIActionDescriptor* d);              // 40
  TsUnimplementedProc reserved41;                                                 // 41
  TsUnimplementedProc reserved42;                                                 // 42
  SPErr (*PutData)(PIActionDescriptor d, TypeID key, int32_t length, const void* data); // 43
  SPErr (*GetDataLength)(PIActionDescriptor d, TypeID key, int32_t* length);      // 44
  SPErr (*GetData)(PIActionDescriptor d, TypeID key, void* data);                 // 45
} PSActionDescriptorProcs;

// ---------------------------------------------------------------------------
// Action reference suite, version 3
// ---------------------------------------------------------------------------
typedef struct PSActionReferenceProcs {
  SPErr (*Make)(PIActionReference* ref);                                          // 0
  SPErr (*Free)(PIActionReference ref);                                           // 1
  SPErr (*GetForm)(PIActionReference ref, TypeID* form);                          // 2
  SPErr (*GetDesiredClass)(PIActionReference ref, TypeID* cls);                   // 3
  SPErr (*PutName)(PIActionReference ref, TypeID cls, const char* name);          // 4
  SPErr (*PutIndex)(PIActionReference ref, TypeID cls, uint32_t index);           // 5
  SPErr (*PutIdentifier)(PIActionReference ref, TypeID cls, uint32_t id);         // 6
  SPErr (*PutOffset)(PIActionReference ref, TypeID cls, int32_t offset);          // 7
  SPErr (*PutEnumerated)(PIActionReference ref, TypeID cls, TypeID type, TypeID value); // 8
  SPErr (*PutProperty)(PIActionReference ref, TypeID cls, TypeID property);       // 9
  SPErr (*PutClass)(PIActionReference ref, TypeID cls);                           // 10
  SPErr (*GetNameLength)(PIActionReference ref, uint32_t* length);                // 11
  SPErr (*GetName)(PIActionReference ref, char* name, uint32_t maxLength);        // 12
  SPErr (*GetIndex)(PIActionReference ref, uint32_t* index);                      // 13
  SPErr (*GetIdentifier)(PIActionReference ref, uint32_t* id);                    // 14
  SPErr (*GetOffset)(PIActionReference ref, int32_t* offset);                     // 15
  SPErr (*GetEnumerated)(PIActionReference ref, TypeID* type, TypeID* value);     // 16
  SPErr (*GetProperty)(PIActionReference ref, TypeID* property);                  // 17
  // The reference without its first element (the container); caller frees.
  SPErr (*GetContainer)(PIActionReference ref, PIActionReference* container);     // 18
} PSActionReferenceProcs;

// ---------------------------------------------------------------------------
// Action list suite, version 2 (puts from 4, getters from 17, in descriptor order)
// ---------------------------------------------------------------------------
typedef struct PSActionListProcs {
  SPErr (*Make)(PIActionList* list);                                              // 0
  SPErr (*Free)(PIActionList list);                                               // 1
  SPErr (*GetType)(PIActionList list, uint32_t index, TypeID* type);              // 2
  SPErr (*GetCount)(PIActionList list, uint32_t* count);                          // 3
  SPErr (*PutInteger)(PIActionList list, int32_t value);                          // 4
  SPErr (*PutFloat)(PIActionList list, double value);                             // 5
  SPErr (*PutUnitFloat)(PIActionList list, TypeID unit, double value);            // 6
  SPErr (*PutString)(PIActionList list, const char* text);                        // 7
  SPErr (*PutBoolean)(PIActionList list, int32_t value);                          // 8
  SPErr (*PutList)(PIActionList list, PIActionList value);                        // 9
  SPErr (*PutObject)(PIActionList list, TypeID cls, PIActionDescriptor value);    // 10
  SPErr (*PutGlobalObject)(PIActionList list, TypeID cls, PIActionDescriptor value); // 11
  SPErr (*PutEnumerated)(PIActionList list, TypeID type, TypeID value);           // 12
  SPErr (*PutReference)(PIActionList list, PIActionReference value);              // 13
  SPErr (*PutClass)(PIActionList list, TypeID cls);                               // 14
  SPErr (*PutGlobalClass)(PIActionList list, TypeID cls);                         // 15
  SPErr (*PutAlias)(PIActionList list, Handle alias);                             // 16
  SPErr (*GetInteger)(PIActionList list, uint32_t index, int32_t* value);         // 17
  SPErr (*GetFloat)(PIActionList list, uint32_t index, double* value);            // 18
  SPErr (*GetUnitFloat)(PIActionList list, uint32_t index, TypeID* unit, double* value); // 19
  SPErr (*GetStringLength)(PIActionList list, uint32_t index, uint32_t* length);  // 20
  SPErr (*GetString)(PIActionList list, uint32_t index, char* text, uint32_t maxLength); // 21
  SPErr (*GetBoolean)(PIActionList list, uint32_t index, int32_t* value);         // 22
  SPErr (*GetList)(PIActionList list, uint32_t index, PIActionList* value);       // 23
  SPErr (*GetObject)(PIActionList list, uint32_t index, TypeID* cls, PIActionDescriptor* value); // 24
  SPErr (*GetGlobalObject)(PIActionList list, uint32_t index, TypeID* cls, PIActionDescriptor* value); // 25
  SPErr (*GetEnumerated)(PIActionList list, uint32_t index, TypeID* type, TypeID* value); // 26
  SPErr (*GetReference)(PIActionList list, uint32_t index, PIActionReference* value); // 27
  SPErr (*GetClass)(PIActionList list, uint32_t index, TypeID* cls);              // 28
  SPErr (*GetGlobalClass)(PIActionList list, uint32_t index, TypeID* cls);        // 29
  SPErr (*GetAlias)(PIActionList list, uint32_t index, Handle* alias);            // 30
  TsUnimplementedProc reserved31;                                                 // 31
  TsUnimplementedProc reserved32;                                                 // 32
  SPErr (*PutData)(PIActionList list, int32_t length, const void* data);          // 33
  SPErr (*GetDataLength)(PIActionList list, uint32_t index, int32_t* length);     // 34
  SPErr (*GetData)(PIActionList list, uint32_t index, void* data);                // 35
} PSActionListProcs;

// ---------------------------------------------------------------------------
// Action control suite, version 2
// ---------------------------------------------------------------------------
typedef SPErr (*PIActionSuspendProc)(void* data);

typedef struct PSActionControlProcs {
  // result: the event's result descriptor (caller frees); after a failure it may
  // carry the host's message text under 'Msge'.
  SPErr (*Play)(PIActionDescriptor* result, TypeID event, PIActionDescriptor descriptor,
                int32_t dialogOption);                                           // 0
  SPErr (*Get)(PIActionDescriptor* result, PIActionReference ref);                // 1
  SPErr (*StringIDToTypeID)(const char* stringID, TypeID* typeID);                // 2
  SPErr (*TypeIDToStringID)(TypeID typeID, char* stringID, uint32_t maxLength);   // 3
  TsUnimplementedProc reserved4;                                                  // 4
  TsUnimplementedProc reserved5;                                                  // 5
  // Runs procedure(data) and records what it changed in the referenced document as
  // one history state with the given name; returns the procedure's result.
  SPErr (*SuspendHistory)(PIActionReference document, PIActionSuspendProc procedure,
                          void* data, ASZString name);                           // 6
} PSActionControlProcs;

// Basic action control suite, version 2.
typedef struct PSBasicActionControlProcs {
  SPErr (*StringIDToTypeID)(const char* stringID, TypeID* typeID);                // 0
  SPErr (*TypeIDToStringID)(TypeID typeID, char* stringID, uint32_t maxLength);   // 1
} PSBasicActionControlProcs;

// ---------------------------------------------------------------------------
// Descriptor registry suite, version 1
// ---------------------------------------------------------------------------
typedef struct PSDescriptorRegistryProcs {
  SPErr (*Register)(const char* key, PIActionDescriptor descriptor, int32_t persistent); // 0 (copies)
  SPErr (*Erase)(const char* key);                                                // 1
  SPErr (*Get)(const char* key, PIActionDescriptor* descriptor);                  // 2 (a copy; caller frees)
} PSDescriptorRegistryProcs;

// ---------------------------------------------------------------------------
// Handle suite, version 2
// ---------------------------------------------------------------------------
typedef struct PSHandleProcs {
  Handle (*New)(int32_t size);                                                    // 0
  void (*Dispose)(Handle h);                                                      // 1
  void (*DisposeRegularHandle)(Handle h);                                         // 2
  void (*SetLock)(Handle h, int32_t lock, void** address, int32_t* oldLock);      // 3
  int32_t (*GetSize)(Handle h);                                                   // 4
  SPErr (*SetSize)(Handle h, int32_t size);                                       // 5
} PSHandleProcs;

// ---------------------------------------------------------------------------
// UI hooks suite, version 1
// ---------------------------------------------------------------------------
typedef struct VRect { int32_t top, left, bottom, right; } VRect;
typedef struct VPoint { int32_t v, h; } VPoint;
typedef struct Rect16 { int16_t top, left, bottom, right; } Rect16;
typedef struct Point16 { int16_t v, h; } Point16;

typedef struct PSPixelMask {
  struct PSPixelMask* next;
  void* maskData;
  int32_t rowBytes;
  int32_t colBytes;
  int32_t maskDescription; // 0: simple mask
} PSPixelMask;

// A pixel map handed to the display service.
typedef struct PSPixelMap {
  int32_t version;       // 1
  VRect bounds;
  int32_t imageMode;     // 1 grayscale, 3 RGB
  int32_t rowBytes;
  int32_t colBytes;
  int32_t planeBytes;
  void* baseAddr;
  void* mat;             // colour matrix, unused
  PSPixelMask* masks;
  int32_t maskPhaseRow;
  int32_t maskPhaseCol;
} PSPixelMap;

// The device context of this platform: a caller-supplied 24-bit RGB buffer.
typedef struct TsDeviceContext {
  uint8_t* pixels;       // rows of width * 3 bytes, R, G, B
  int32_t width;
  int32_t height;
  int32_t rowBytes;
} TsDeviceContext;

typedef struct PSUIHooksProcs {
  TsUnimplementedProc reserved0;                                                  // 0
  // Composites the map over white where a mask is given and writes it at
  // (dstRow, dstCol) of the device context.
  SPErr (*DisplayPixels)(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow,
                         int32_t dstCol, void* platformContext);                 // 1
  TsUnimplementedProc reserved2;                                                  // 2
  TsUnimplementedProc reserved3;                                                  // 3
  intptr_t (*MainAppWindow)(void);                                                // 4
  TsUnimplementedProc reserved5;                                                  // 5
  TsUnimplementedProc reserved6;                                                  // 6
  SPErr (*GetPluginName)(SPPluginRef plugin, ASZString* name);                    // 7 (caller releases)
} PSUIHooksProcs;

// ---------------------------------------------------------------------------
// ZString suite, version 1
// ---------------------------------------------------------------------------
typedef struct ASZStringProcs {
  TsUnimplementedProc reserved0;                                                  // 0
  SPErr (*MakeFromCString)(const char* text, size_t length, ASZString* out);      // 1
  SPErr (*Release)(ASZString s);                                                  // 2
  SPErr (*LengthAsCString)(ASZString s, size_t* length);                          // 3
  TsUnimplementedProc reserved[16];                                               // 4..19
  // Copies at most maxLength bytes including the terminating zero.
  SPErr (*AsCString)(ASZString s, char* text, size_t maxLength);                  // 20
} ASZStringProcs;

// ---------------------------------------------------------------------------
// Channel ports suite, version 3
// ---------------------------------------------------------------------------
typedef struct PixelMemoryDesc {
  void* data;
  int32_t rowBits;
  int32_t colBits;
  int32_t bitOffset;
  int32_t depth;
} PixelMemoryDesc;

typedef struct PSChannelPortsProcs {
  SPErr (*CountLevels)(PIChannelPort port, int32_t* levels);                      // 0
  SPErr (*GetDepth)(PIChannelPort port, int32_t level, int32_t* depth);           // 1
  SPErr (*GetDataBounds)(PIChannelPort port, int32_t level, VRect* bounds);       // 2
  TsUnimplementedProc reserved3;                                                  // 3
  // Reads rect (clipped to the port; the clipped rectangle is written back) into dest.
  SPErr (*ReadPixelsFromLevel)(PIChannelPort port, int32_t level, VRect* rect,
                               const PixelMemoryDesc* dest);                      // 4
} PSChannelPortsProcs;

// ---------------------------------------------------------------------------
// Plug-ins suite, version 4, and get-path suite, version 1
// ---------------------------------------------------------------------------
typedef struct SPPluginsProcs {
  TsUnimplementedProc reserved[12];                                               // 0..11
  SPErr (*GetPluginFileSpecification)(SPPluginRef plugin, SPPlatformFileSpec* spec); // 12
} SPPluginsProcs;

typedef struct PSGetPathProcs {
  SPErr (*GetPathName)(SPPlatformFileSpec spec, char* path, uint32_t maxLength);  // 0
} PSGetPathProcs;

// ---------------------------------------------------------------------------
// Automation entry message
// ---------------------------------------------------------------------------
typedef struct PIActionParameters {
  int32_t playInfo;   // 0 do not display dialogs, 1 display, 2 silent
  int32_t recordInfo;
  PIActionDescriptor descriptor; // may be replaced by the plug-in to hand a result back
} PIActionParameters;

typedef struct SPMessageData {
  int32_t checkWord;  // padded to 8 bytes
  SPPluginRef self;
  void* globals;
  const SPBasicSuite* basic;
} SPMessageData;

typedef struct PSActionsPlugInMessage {
  SPMessageData d;
  PIActionParameters* actionParameters;
} PSActionsPlugInMessage;

#define kSPMagicCheckWord 0x53507370 /* 'SPsp' */

typedef SPErr (*TsAutomationEntry)(const char* caller, const char* selector, void* message);

// ---------------------------------------------------------------------------
// Filter record
// ---------------------------------------------------------------------------
enum {
  filterSelectorAbout = 0,
  filterSelectorParameters = 1,
  filterSelectorPrepare = 2,
  filterSelectorStart = 3,
  filterSelectorContinue = 4,
  filterSelectorFinish = 5
};

// Channel types of the document information.
enum {
  ctUnspecified = 0,
  ctRed = 1,
  ctGreen = 2,
  ctBlue = 3,
  ctBlack = 7, // grayscale
  ctTransparency = 16,
  ctLayerMask = 17,
  ctSelectionMask = 19
};

typedef struct ReadChannelDesc {
  int32_t minVersion;
  int32_t maxVersion;
  struct ReadChannelDesc* next;
  PIChannelPort port;
  VRect bounds;
  int32_t depth;
  VPoint tileSize;
  VPoint tileOrigin;
  uint8_t target;
  uint8_t shown;
  int16_t channelType;
  void* contextInfo;
  const char* name;
} ReadChannelDesc;

typedef struct ReadImageDocumentDesc {
  int32_t minVersion;
  int32_t maxVersion;
  int32_t imageMode; // 1 grayscale, 3 RGB
  int32_t depth;
  VRect bounds;
  double hResolution;
  double vResolution;
  ReadChannelDesc* targetCompositeChannels;
  ReadChannelDesc* targetTransparency;
  ReadChannelDesc* targetLayerMask;
  ReadChannelDesc* compositeChannels;
  ReadChannelDesc* transparency;
  ReadChannelDesc* layerMask;
  ReadChannelDesc* sourceAlphaChannels;
  ReadChannelDesc* destAlphaChannels;
  ReadChannelDesc* selection;
} ReadImageDocumentDesc;

typedef struct BigDocumentStruct {
  int32_t PluginUsing32BitCoordinates;
  VPoint imageSize32;
  VRect filterRect32;
  VRect inRect32;
  VRect outRect32;
  VRect maskRect32;
  VPoint floatCoord32;
  VPoint wholeSize32;
} BigDocumentStruct;

typedef struct PIDescriptorParameters {
  int16_t descriptorParametersVersion;
  int16_t playInfo;
  int16_t recordInfo;
  Handle descriptor; // in: the play descriptor as a handle; out: the plug-in may replace it
} PIDescriptorParameters;

typedef OSErr (*AdvanceStateProc)(void);
typedef int32_t (*TestAbortProc)(void);
typedef void (*ProgressProc)(int32_t done, int32_t total);

typedef struct FilterRecord {
  int32_t serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  Handle parameters;
  Point16 imageSize;
  int16_t planes;        // 3 for RGB, 4 for RGB with transparency, 1 for grayscale
  Rect16 filterRect;
  uint8_t background[4];
  uint8_t foreground[4];
  int32_t maxSpace;
  int32_t bufferSpace;
  Rect16 inRect;
  int16_t inLoPlane;
  int16_t inHiPlane;
  Rect16 outRect;
  int16_t outLoPlane;
  int16_t outHiPlane;
  void* inData;
  int32_t inRowBytes;
  void* outData;
  int32_t outRowBytes;
  uint8_t isFloating;
  uint8_t haveMask;
  uint8_t autoMask;
  Rect16 maskRect;
  void* maskData;
  int32_t maskRowBytes;
  AdvanceStateProc advanceState;
  int32_t imageMode;
  int32_t depth;         // bits per sample: 8 or 16 (16-bit samples span 0..32768)
  PIDescriptorParameters* descriptorParameters;
  ReadImageDocumentDesc* documentInfo;
  const SPBasicSuite* sSPBasic;
  void* plugInRef;
  BigDocumentStruct* bigDocumentData; // null when the host offers no 32-bit coordinates
  void* hostPrivate;     // the host's own state for this call
} FilterRecord;

typedef void (*TsFilterEntry)(int16_t selector, FilterRecord* record, intptr_t* data,
                              int16_t* result);

// ---------------------------------------------------------------------------
// Exported data of every plug-in library
// ---------------------------------------------------------------------------
// The property list (with the scripting dictionary) as text; the host reads it
// without calling plug-in code. Its format is described in resources/README.md.
#define TS_PROPERTY_LIST_SYMBOL "TesselaPropertyList"
#define TS_ENTRY_SYMBOL "PluginMain"

#ifdef __cplusplus
}
#endif

#endif
