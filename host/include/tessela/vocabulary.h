// The host's vocabulary: the four-character codes of its events, classes, keys,
// enumerations, units, types and reference forms, each with the string ID that names
// it in scripts and recorded actions and its terminology name (the first word of the
// name is its kind: "event", "class", "key", "enum", "type", "unit", "form").
//
// One table serves both sides: the host converts these string IDs to their codes and
// back (action files recorded by users name events and keys by string ID), and the
// plug-ins' run log names codes by their terminology. Header-only data, no host
// dependency, so plug-ins can compile it too.
//
// A code may appear several times (once per kind, or with two string IDs); the first
// entry in table order is the one that names the code. A string ID names one code.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessela::vocabulary {

// Translates between four-byte host codes, script string IDs and terminology names without
// building anything at run time. One constant table holds the entries, and two index arrays over
// it, one ordered by code and one by string ID, are sorted during compilation. A lookup runs a
// binary search in the matching array, checks that the entry it landed on really matches, and
// where a code has several entries may walk on through its neighbours. Results are values,
// pointers or views of constant data, so callers release nothing and need no setup call. Two
// compile-time checks stop the build when an edited row breaks a naming rule.
struct Term {
  // Four characters packed with the first in the highest byte, except for the dialog options at
  // the end of the table, which are the plain numbers 0, 1 and 2. Zero is therefore a real code
  // here and cannot serve as a "no entry" mark.
  uint32_t code;
  std::string_view stringID;  // empty: no string ID (types, forms, dialog options)
  // Must begin with one of the kind words checked below. TermNameOf tells entries of the same code
  // apart by this text alone, since the kind is stored nowhere else.
  std::string_view termName;
};

// Takes an array of exactly five chars, four characters plus the terminator, so a literal of
// another length fails to compile. Short codes must be padded with spaces: "Blr " is accepted and
// "Blr" is not.
constexpr uint32_t FourCC(const char (&s)[5]) {
  // Each character goes through uint8_t first so that a signed char above 127 cannot spread its
  // sign bit over the other bytes, then to 32 bits so that the shift by 24 stays unsigned. "Blr "
  // gives 0x42, 0x6C, 0x72, 0x20 and so 0x426C7220, on either byte order.
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

namespace detail {
using T = Term;
// Short alias that keeps the table rows on one line; it packs exactly as FourCC does.
constexpr uint32_t C(const char (&s)[5]) { return FourCC(s); }

// clang-format off
inline constexpr Term kTable[] = {
  // ---- events -------------------------------------------------------------
  {C("AdNs"), "addNoise", "eventAddNoise"},
  {C("Algn"), "align", "eventAlign"},
  {C("AppI"), "applyImageEvent", "eventApplyImage"},
  {C("Blr "), "blur", "eventBlur"},
  {C("BlrM"), "blurMore", "eventBlurMore"},
  {C("Brdr"), "border", "eventBorder"},
  {C("BrgC"), "brightnessEvent", "eventBrightness"},
  {C("CnvS"), "canvasSize", "eventCanvasSize"},
  {C("ChnM"), "channelMixer", "eventChannelMixer"},
  {C("GdMp"), "gradientMapClass", "eventGradientMap"},
  {C("SlcC"), "selectiveColor", "eventSelectiveColor"},
  {C("Cls "), "close", "eventClose"},
  {C("Cler"), "clearEvent", "eventClear"},
  {C("ClrB"), "colorBalance", "eventColorBalance"},
  {C("ClrR"), "colorRange", "eventColorRange"},
  {C("Cntc"), "contract", "eventContract"},
  {C("CnvM"), "convertMode", "eventConvertMode"},
  {C("copy"), "copyEvent", "eventCopy"},
  {C("CpyM"), "copyMerged", "eventCopyMerged"},
  {C("CpTL"), "copyToLayer", "eventCopyToLayer"},
  {C("Crop"), "crop", "eventCrop"},
  {C("Crvs"), "curves", "eventCurves"},
  {C("Cstm"), "custom", "eventCustom"},
  {C("cut "), "cut", "eventCut"},
  {C("CtTL"), "cutToLayer", "eventCutToLayer"},
  {C("Dlt "), "delete", "eventDelete"},
  {C("Dstt"), "desaturate", "eventDesaturate"},
  {C("Dspc"), "despeckle", "eventDespeckle"},
  {C("Dplc"), "duplicate", "eventDuplicate"},
  {C("Emb "), "emboss", "eventEmboss"},
  {C("Eqlz"), "equalize", "eventEqualize"},
  {C("Exch"), "exchange", "eventExchange"},
  {C("Expn"), "expand", "eventExpand"},
  {C("Exps"), "exposure", "eventExposure"},
  {C("Fade"), "fade", "eventFade"},
  {C("Fthr"), "feather", "eventFeather"},
  {C("Fl  "), "fill", "eventFill"},
  {C("FndE"), "findEdges", "eventFindEdges"},
  {C("FltI"), "flattenImage", "eventFlattenImage"},
  {C("Flip"), "flip", "eventFlip"},
  {C("GsnB"), "gaussianBlur", "eventGaussianBlur"},
  {C("getd"), "get", "eventGet"},
  {C("Grdn"), "gradientClassEvent", "eventGradient"},
  {C("Grow"), "grow", "eventGrow"},
  {C("Hd  "), "hide", "eventHide"},
  {C("HghP"), "highPass", "eventHighPass"},
  {C("HStr"), "hueSaturation", "eventHueSaturation"},
  {C("ImgS"), "imageSize", "eventImageSize"},
  {C("Invr"), "invert", "eventInvert"},
  {C("Invs"), "inverse", "eventInverse"},
  {C("Lvls"), "levels", "eventLevels"},
  {C("Mxm "), "maximum", "eventMaximum"},
  {C("Mdn "), "median", "eventMedian"},
  {C("Mrg2"), "mergeLayersNew", "eventMergeLayersNew"},
  {C("MrgV"), "mergeVisible", "eventMergeVisible"},
  {C("Mnm "), "minimum", "eventMinimum"},
  {C("MtnB"), "motionBlur", "eventMotionBlur"},
  {C("move"), "move", "eventMove"},
  {C("Mk  "), "make", "eventMake"},
  {C("Ofst"), "offset", "eventOffset"},
  {C("Opn "), "open", "eventOpen"},
  {C("past"), "paste", "eventPaste"},
  {C("Ply "), "play", "eventPlay"},
  {C("Pstr"), "posterization", "eventPosterize"},
  {C("Prge"), "purge", "eventPurge"},
  {C("RdlB"), "radialBlur", "eventRadialBlur"},
  {C("Rplc"), "replace", "eventReplace"},
  {C("Rset"), "reset", "eventReset"},
  {C("Rvrt"), "revert", "eventRevert"},
  {C("Rtte"), "rotateEventEnum", "eventRotate"},
  {C("save"), "save", "eventSave"},
  {C("slct"), "select", "eventSelect"},
  {C("setd"), "set", "eventSet"},
  {C("Shrp"), "sharpen", "eventSharpen"},
  {C("ShrE"), "sharpenEdges", "eventSharpenEdges"},
  {C("ShrM"), "sharpenMore", "eventSharpenMore"},
  {C("Shw "), "show", "eventShow"},
  {C("Smlr"), "similar", "eventSimilar"},
  {C("SmrB"), "smartBlur", "eventSmartBlur"},
  {C("Smth"), "smooth", "eventSmooth"},
  {C("Stop"), "stop", "eventStop"},
  {C("Strk"), "stroke", "eventStroke"},
  {C("Thrs"), "thresholdClassEvent", "eventThreshold"},
  {C("Trnf"), "transform", "eventTransform"},
  {C("Trim"), "trim", "eventTrim"},
  {C("undo"), "undo", "eventUndo"},
  {C("UnsM"), "unsharpMask", "eventUnsharpMask"},

  // ---- classes ------------------------------------------------------------
  {C("capp"), "application", "classApplication"},
  {C("AdjL"), "adjustmentLayer", "classAdjustmentLayer"},
  {C("BckL"), "backgroundLayer", "classBackgroundLayer"},
  {C("BtmM"), "bitmapMode", "classBitmapMode"},
  {C("Chnl"), "channel", "classChannel"},
  {C("ChMx"), "channelMatrix", "classChannelMatrix"},
  {C("Clcl"), "", "classCalculation"},
  {C("CMYM"), "CMYKColorMode", "classCMYKColorMode"},
  {C("CMYC"), "CMYKColorClass", "classCMYKColor"},
  {C("Clr "), "color", "classColor"},
  {C("CrvA"), "curvesAdjustment", "classCurvesAdjustment"},
  {C("Dcmn"), "document", "classDocument"},
  {C("Grys"), "grayscaleMode", "classGrayscaleMode"},
  {C("Grsc"), "", "classGrayscale"},
  {C("HstS"), "historyState", "classHistoryState"},
  {C("HSBC"), "HSBColorClass", "classHSBColor"},
  {C("Hst2"), "hueSatAdjustmentV2", "classHueSatAdjustmentV2"},
  {C("JPEG"), "JPEG", "classJPEGFormat"},
  {C("LbCM"), "labColorMode", "classLabColorMode"},
  {C("LbCl"), "labColor", "classLabColor"},
  {C("Lyr "), "layer", "classLayer"},
  {C("LvlA"), "levelsAdjustment", "classLevelsAdjustment"},
  {C("Ofst"), "offset", "classOffset"},
  {C("Pht3"), "photoshop35Format", "classPhotoshop35Format"},
  {C("PNGF"), "PNGFormat", "classPNGFormat"},
  {C("Pnt "), "paint", "classPoint"},
  {C("Prpr"), "property", "classProperty"},
  {C("Rctn"), "rectangle", "classRectangle"},
  {C("RGBC"), "RGBColor", "classRGBColor"},
  {C("RGBM"), "RGBColorMode", "classRGBColorMode"},
  {C("csel"), "selectionClass", "classSelection"},
  {C("SnpS"), "snapshotClass", "classSnapshot"},
  {C("TIFF"), "TIFF", "classTIFFFormat"},
  {C("Clrt"), "colorStop", "classColorStop"},
  {C("TrnS"), "transferSpec", "classTransparencyStop"},
  {C("Grdn"), "gradientClassEvent", "classGradient"},
  {C("GdMp"), "gradientMapClass", "classGradientMap"},
  {C("ClrC"), "colorCorrection", "classColorCorrection"},

  // ---- keys ---------------------------------------------------------------
  {C("Adjs"), "adjustment", "keyAdjustment"},
  {C("Type"), "type", "keyType"},
  {C("A   "), "a", "keyA"},
  {C("Amnt"), "amount", "keyAmount"},
  {C("Angl"), "angle", "keyAngle"},
  {C("AntA"), "antiAlias", "keyAntiAlias"},
  {C("As  "), "as", "keyAs"},
  {C("At  "), "at", "keyAt"},
  {C("Bckg"), "background", "keyBackground"},
  {C("Bnds"), "bounds", "keyBounds"},
  {C("B   "), "b", "keyB"},
  {C("BckC"), "backgroundColor", "keyBackgroundColor"},
  {C("Blck"), "black", "keyBlack"},
  {C("Bl  "), "blue", "keyBlue"},
  {C("Btom"), "bottom", "keyBottom"},
  {C("Brgh"), "brightness", "keyBrightness"},
  {C("Cntr"), "contrast", "keyContrast"},
  {C("Cntr"), "center", "keyCenter"},
  {C("Chnl"), "channel", "keyChannel"},
  {C("ChnN"), "channelName", "keyChannelName"},
  {C("Clr "), "color", "keyColor"},
  {C("Clrz"), "colorize", "keyColorize"},
  {C("ClrI"), "colorIndicates", "keyColorIndicates"},
  {C("Clcn"), "calculation", "keyCalculation"},
  {C("CnsP"), "constrainProportions", "keyConstrainProportions"},
  {C("Cnst"), "constant", "keyConstant"},
  {C("Cntg"), "contiguous", "keyContiguous"},
  {C("Cntn"), "continue", "keyContinue"},
  {C("Cpy "), "copy", "keyCopy"},
  {C("Cnt "), "count", "keyCount"},
  {C("Crv "), "curve", "keyCurve"},
  {C("Cyn "), "cyan", "keyCyan"},
  {C("Dnst"), "density", "keyDensity"},
  {C("Dpth"), "depth", "keyDepth"},
  {C("Dstn"), "distance", "keyDistance"},
  {C("Dstr"), "distribution", "keyDistribution"},
  {C("Dcmn"), "document", "keyDocument"},
  {C("DocI"), "documentID", "keyDocumentID"},
  {C("Dthr"), "dither", "keyDither"},
  {C("Dplc"), "duplicate", "keyDuplicate"},
  {C("Exps"), "exposure", "keyExposure"},
  {C("FilR"), "fileReference", "keyFileReference"},
  {C("Fltt"), "flatten", "keyFlatten"},
  {C("FrgC"), "foregroundColor", "keyForegroundColor"},
  {C("FTcs"), "freeTransformCenterState", "keyFreeTransformCenterState"},
  {C("Fmt "), "format", "keyFormat"},
  {C("From"), "from", "keyFrom"},
  {C("Fzns"), "fuzziness", "keyFuzziness"},
  {C("Gmm "), "gamma", "keyGamma"},
  {C("Gry "), "gray", "keyGray"},
  {C("Grn "), "green", "keyGreen"},
  {C("Grup"), "group", "keyGroup"},
  {C("Hght"), "height", "keyHeight"},
  {C("HghL"), "highlightLevels", "keyHighlightLevels"},
  {C("Hrzn"), "horizontal", "keyHorizontal"},
  {C("HstN"), "hostName", "keyHostName"},
  {C("HstV"), "hostVersion", "keyHostVersion"},
  {C("H   "), "hue", "keyHue"},
  {C("In  "), "in", "keyIn"},
  {C("Inpt"), "input", "keyInput"},
  {C("Inte"), "intent", "keyIntent"},
  {C("Intr"), "interpolation", "keyInterpolation"},
  {C("Invr"), "invert", "keyInvert"},
  {C("IsDr"), "isDirty", "keyIsDirty"},
  {C("ItmI"), "itemIndex", "keyItemIndex"},
  {C("Lyr "), "layer", "keyLayer"},
  {C("LyrI"), "layerID", "keyLayerID"},
  {C("Left"), "left", "keyLeft"},
  {C("Lvl "), "level", "keyLevel"},
  {C("Lght"), "lightness", "keyLightness"},
  {C("Lmnc"), "luminance", "keyLuminance"},
  {C("LwCs"), "lowerCase", "keyLowerCase"},
  {C("Mgnt"), "magenta", "keyMagenta"},
  {C("MkVs"), "makeVisible", "keyMakeVisible"},
  {C("MpBl"), "mapBlack", "keyMapBlack"},
  {C("Mpng"), "mapping", "keyMapping"},
  {C("Mtrx"), "matrix", "keyMatrix"},
  {C("Mrge"), "merge", "keyMerge"},
  {C("Mrgd"), "merged", "keyMerged"},
  {C("Msk "), "mask", "keyMask"},
  {C("Mxm "), "maximum", "keyMaximum"},
  {C("Mnm "), "minimum", "keyMinimum"},
  {C("Msge"), "message", "keyMessage"},
  {C("MdtL"), "midtoneLevels", "keyMidtoneLevels"},
  {C("Md  "), "mode", "keyMode"},
  {C("Mnch"), "monochromatic", "keyMonochromatic"},
  {C("Nm  "), "name", "keyName"},
  {C("Nose"), "noise", "keyNoise"},
  {C("Nw  "), "new", "keyNew"},
  {C("null"), "null", "keyNull"},
  {C("NmbO"), "numberOfChannels", "keyNumberOfChannels"},
  {C("NmbL"), "numberOfLayers", "keyNumberOfLayers"},
  {C("Ofst"), "offset", "keyOffset"},
  {C("Opct"), "opacity", "keyOpacity"},
  {C("Otpt"), "output", "keyOutput"},
  {C("Pstn"), "position", "keyPosition"},
  {C("PrsT"), "preserveTransparency", "keyPreserveTransparency"},
  {C("PrsL"), "preserveLuminosity", "keyPreserveLuminosity"},
  {C("Qlty"), "quality", "keyQuality"},
  {C("Rds "), "radius", "keyRadius"},
  {C("Rstr"), "rasterize", "keyRasterize"},
  {C("Rd  "), "red", "keyRed"},
  {C("Rltv"), "relative", "keyRelative"},
  {C("Rslt"), "resolution", "keyResolution"},
  {C("Rght"), "right", "keyRight"},
  {C("RlrU"), "rulerUnits", "keyRulerUnits"},
  {C("Strt"), "saturation", "keySaturation"},
  {C("Svng"), "saving", "keySaving"},
  {C("Scl "), "scale", "keyScale"},
  {C("fsel"), "selection", "keySelection"},
  {C("ShwT"), "showToolTips", "keyShowToolTips"},
  {C("ShdL"), "shadowLevels", "keyShadowLevels"},
  {C("Yllw"), "yellow", "keyYellow"},
  {C("Ylw "), "yellowColor", "keyYellowColor"},
  {C("Sz  "), "size", "keySize"},
  {C("Thsh"), "threshold", "keyThreshold"},
  {C("Ttl "), "title", "keyTitle"},
  {C("T   "), "to", "keyTo"},
  {C("Tlrn"), "tolerance", "keyTolerance"},
  {C("Tool"), "tool", "keyTool"},
  {C("Top "), "top", "keyTop"},
  {C("UsrM"), "userMaskEnabled", "keyUserMaskEnabled"},
  {C("Usng"), "using", "keyUsing"},
  {C("Vl  "), "value", "keyValue"},
  {C("VrsF"), "versionFix", "keyVersionFix"},
  {C("VrsM"), "versionMajor", "keyVersionMajor"},
  {C("VrsN"), "versionMinor", "keyVersionMinor"},
  {C("Vrtc"), "vertical", "keyVertical"},
  {C("Vsbl"), "visible", "keyVisible"},
  {C("Wdth"), "width", "keyWidth"},
  {C("Grad"), "gradient", "keyGradient"},
  {C("GrdF"), "gradientForm", "keyGradientForm"},
  {C("Clrs"), "colors", "keyColors"},
  {C("ClrC"), "colorCorrection", "keyColorCorrection"},
  {C("Mthd"), "method", "keyMethod"},
  {C("Trns"), "transparency", "keyTransparency"},
  {C("Lctn"), "location", "keyLocation"},
  {C("Mdpn"), "midpoint", "keyMidpoint"},
  {C("Rvrs"), "reverse", "keyReverse"},
  {C("Wht "), "white", "keyWhite"},
  {C("With"), "with", "keyWith"},

  // ---- enumerations: values -----------------------------------------------
  {C("Al  "), "allEnum", "enumAll"},
  {C("Add "), "add", "enumAdd"},
  {C("Back"), "back", "enumBack"},
  {C("BckC"), "backgroundColor", "enumBackgroundColor"},
  {C("Bcbc"), "bicubic", "enumBicubic"},
  {C("Blnr"), "bilinear", "enumBilinear"},
  {C("Btmp"), "bitmap", "enumBitmap"},
  {C("Blck"), "black", "enumBlack"},
  {C("Absl"), "absolute", "enumAbsolute"},
  {C("Rltv"), "relative", "enumRelative"},
  {C("Rds "), "reds", "enumReds"},
  {C("Ylws"), "yellows", "enumYellows"},
  {C("Grns"), "greens", "enumGreens"},
  {C("Cyns"), "cyans", "enumCyans"},
  {C("Bls "), "blues", "enumBlues"},
  {C("Mgnt"), "magentas", "enumMagentas"},
  {C("Whts"), "whites", "enumWhites"},
  {C("Ntrl"), "neutrals", "enumNeutrals"},
  {C("Blks"), "blacks", "enumBlacks"},
  {C("Bl  "), "blue", "enumBlue"},
  {C("Btom"), "bottom", "enumBottom"},
  {C("Clpb"), "clipboard", "enumClipboard"},
  {C("ECMY"), "CMYKColorEnum", "enumCMYK"},
  {C("Clr "), "color", "enumColor"},
  {C("CBrn"), "colorBurn", "enumColorBurn"},
  {C("CDdg"), "colorDodge", "enumColorDodge"},
  {C("Cmps"), "composite", "enumComposite"},
  {C("Cntr"), "center", "enumCenter"},
  {C("CrnH"), "currentHistoryState", "enumCurrentHistoryState"},
  {C("Drkn"), "darken", "enumDarken"},
  {C("Dfrn"), "difference", "enumDifference"},
  {C("Dslv"), "dissolve", "enumDissolve"},
  {C("Dtn "), "duotone", "enumDuotone"},
  {C("Xclu"), "exclusion", "enumExclusion"},
  {C("Frst"), "first", "enumFirst"},
  {C("Frnt"), "front", "enumFront"},
  {C("FrgC"), "foregroundColor", "enumForegroundColor"},
  {C("FllD"), "fullDocument", "enumFullDocument"},
  {C("Gsn "), "gaussianDistribution", "enumGaussian"},
  {C("Gry "), "gray", "enumGray"},
  {C("Gryc"), "grayscale", "enumGrayscale"},
  {C("Grn "), "green", "enumGreen"},
  {C("HrdL"), "hardLight", "enumHardLight"},
  {C("HdAl"), "hideAll", "enumHideAll"},
  {C("HdSl"), "hideSelection", "enumHideSelection"},
  {C("H   "), "hue", "enumHue"},
  {C("Indl"), "indexedColor", "enumIndexedColor"},
  {C("LbCl"), "labColor", "enumLab"},
  {C("Lst "), "last", "enumLast"},
  {C("Lghn"), "lighten", "enumLighten"},
  {C("Left"), "left", "enumLeft"},
  {C("Lmns"), "luminosity", "enumLuminosity"},
  {C("Msk "), "mask", "enumMask"},
  {C("MrgL"), "mergedLayers", "enumMergedLayers"},
  {C("Mlth"), "multichannel", "enumMultichannel"},
  {C("Mltp"), "multiply", "enumMultiply"},
  {C("Nrst"), "nearestNeighbor", "enumNearestNeighbor"},
  {C("Nxt "), "next", "enumNext"},
  {C("N   "), "no", "enumNo"},
  {C("None"), "none", "enumNone"},
  {C("Nrml"), "normal", "enumNormal"},
  {C("Ovrl"), "overlay", "enumOverlay"},
  {C("Prvs"), "previous", "enumPrevious"},
  {C("Qcsa"), "QCSAverage", "enumQCSAverage"},
  {C("Rd  "), "red", "enumRed"},
  {C("RvlA"), "revealAll", "enumRevealAll"},
  {C("RvlS"), "revealSelection", "enumRevealSelection"},
  {C("RGBC"), "RGBColor", "enumRGBColor"},
  {C("RGB "), "RGB", "enumRGB"},
  {C("Rght"), "right", "enumRight"},
  {C("RrCm"), "rulerCm", "enumRulerCm"},
  {C("RrIn"), "rulerInches", "enumRulerInches"},
  {C("RrMm"), "rulerMm", "enumRulerMm"},
  {C("RrPr"), "rulerPercent", "enumRulerPercent"},
  {C("RrPi"), "rulerPicas", "enumRulerPicas"},
  {C("RrPx"), "rulerPixels", "enumRulerPixels"},
  {C("RrPt"), "rulerPoints", "enumRulerPoints"},
  {C("Strt"), "saturation", "enumSaturation"},
  {C("Scrn"), "screen", "enumScreen"},
  {C("SftL"), "softLight", "enumSoftLight"},
  {C("Sbtr"), "subtract", "enumSubtract"},
  {C("Trgt"), "targetEnum", "enumTarget"},
  {C("Top "), "top", "enumTop"},
  {C("Trsp"), "transparencyEnum", "enumTransparency"},
  {C("Unfr"), "uniformDistribution", "enumUniform"},
  {C("Wht "), "white", "enumWhite"},
  {C("Ys  "), "yes", "enumYes"},
  {C("Lnr "), "linear", "enumLinear"},
  {C("Rdl "), "radial", "enumRadial"},
  {C("CstS"), "customStops", "enumCustomStops"},
  {C("UsrS"), "userStop", "enumUserStop"},

  // ---- enumerations: types ------------------------------------------------
  {C("BlnM"), "blendMode", "typeBlendMode"},
  {C("Chnl"), "channel", "typeChannel"},
  {C("Clcn"), "calculation", "typeCalculation"},
  {C("FlCn"), "fillContents", "typeFillContents"},
  {C("HrzL"), "horizontalLocation", "typeHorizontalLocation"},
  {C("Intp"), "interpolationType", "typeInterpolation"},
  {C("Ordn"), "ordinal", "typeOrdinal"},
  {C("PrgI"), "purgeItem", "typePurgeItem"},
  {C("QCSt"), "quadCenterState", "typeQuadCenterState"},
  {C("RlrU"), "rulerUnits", "typeRulerUnits"},
  {C("UsrM"), "userMaskOptions", "typeUserMaskOptions"},
  {C("VrtL"), "verticalLocation", "typeVerticalLocation"},
  {C("YsN "), "yesNo", "typeYesNo"},
  {C("GrdT"), "gradientType", "typeGradientType"},
  {C("GrdF"), "gradientForm", "typeGradientForm"},
  {C("Clrs"), "colors", "typeColors"},
  {C("CrcM"), "correctionMethod", "typeCorrectionMethod"},
  {C("Clry"), "colorStopType", "typeColorStopType"},

  // ---- value types --------------------------------------------------------
  {C("alis"), "", "typeAlias"},
  {C("bool"), "", "typeBoolean"},
  {C("TEXT"), "", "typeChar"},
  {C("Clss"), "", "typeClass"},
  {C("enum"), "", "typeEnumerated"},
  {C("doub"), "", "typeFloat"},
  {C("GlbC"), "", "typeGlobalClass"},
  {C("GlbO"), "", "typeGlobalObject"},
  {C("long"), "", "typeInteger"},
  {C("null"), "", "typeNull"},
  {C("Objc"), "", "typeObject"},
  {C("obj "), "", "typeObjectReference"},
  {C("Pth "), "", "typePath"},
  {C("tdta"), "", "typeRawData"},
  {C("type"), "", "typeType"},
  {C("UntF"), "", "typeUnitDouble"},
  {C("UntF"), "", "typeUnitFloat"},
  {C("VlLs"), "", "typeValueList"},

  // ---- units --------------------------------------------------------------
  {C("#Ang"), "angleUnit", "unitAngle"},
  {C("#Rsl"), "densityUnit", "unitDensity"},
  {C("#Rlt"), "distanceUnit", "unitDistance"},
  {C("#Mlm"), "millimetersUnit", "unitMillimeters"},
  {C("#Nne"), "noneUnit", "unitNone"},
  {C("#Prc"), "percentUnit", "unitPercent"},
  {C("#Pxl"), "pixelsUnit", "unitPixels"},
  {C("#Pnt"), "pointsUnit", "unitPoints"},

  // ---- reference forms ----------------------------------------------------
  {C("Clss"), "", "formClass"},
  {C("Enmr"), "", "formEnumerated"},
  {C("Idnt"), "", "formIdentifier"},
  {C("indx"), "", "formIndex"},
  {C("name"), "", "formName"},
  {C("rele"), "", "formOffset"},
  {C("prop"), "", "formProperty"},

  // ---- dialog options -----------------------------------------------------
  {0, "", "plugInDialogDontDisplay"},
  {1, "", "plugInDialogDisplay"},
  {2, "", "plugInDialogSilent"},
};
// clang-format on

inline constexpr size_t kCount = std::size(kTable);

// Indexes of the table sorted by code and by string ID; ties keep table order. An
// O(n log n) sort: an insertion sort of this table exceeds clang's constexpr step limit.
constexpr std::array<uint16_t, kCount> SortedBy(bool byStringID) {
  // Holds positions in kTable rather than copies of the entries, so both orders share one table.
  // Sixteen bits per position limit the table to 65536 rows.
  std::array<uint16_t, kCount> index{};
  // Starts as the identity, so each row is present exactly once; the sort below only rearranges
  // these positions and cannot lose or repeat a row.
  for (size_t i = 0; i < kCount; ++i) index[i] = static_cast<uint16_t>(i);
  // The comparator receives two table positions, not two terms, and looks the rows up itself. It
  // must stay a strict ordering, with false for equal arguments, or std::sort has undefined
  // behaviour.
  std::sort(index.begin(), index.end(), [byStringID](uint16_t a, uint16_t b) {
    if (byStringID) {
      // Compares character by character with case significant, so "RGBColor" sorts before "add".
      // Rows without a string ID hold the empty text and gather at the front of this order.
      if (kTable[a].stringID != kTable[b].stringID) return kTable[a].stringID < kTable[b].stringID;
    } else if (kTable[a].code != kTable[b].code) {
      // Compares codes as unsigned numbers. Because the first character sits in the highest byte,
      // this is also the character order of the codes, after the dialog options 0, 1 and 2.
      return kTable[a].code < kTable[b].code;
    }
    // std::sort does not keep equal elements in their order, so the table position decides ties
    // explicitly. The rule that the first row names a code rests on this: 'Cntr' stands for
    // contrast, then center as a key, then center as an enumeration value, and the three must come
    // out in that order.
    return a < b;
  });
  return index;
}

// Computed by the compiler, so it is ready before any static initialiser runs and needs no
// locking. The rows of one code lie side by side here, which lets a lookup start at the first and
// step forward.
inline constexpr std::array<uint16_t, kCount> kByCode = SortedBy(false);
// Equal string IDs lie side by side here, which both the search by ID and the ambiguity check
// below depend on.
inline constexpr std::array<uint16_t, kCount> kByStringID = SortedBy(true);

// Returns the first position in kByCode whose code is not less than the one asked for. This is a
// position in the sorted index, not in kTable, and it may be kCount or belong to a different code,
// so callers test both before using it.
constexpr size_t LowerBoundCode(uint32_t code) {
  size_t lo = 0, hi = kCount;
  // The answer stays within lo to hi, both included. The midpoint is always below hi, so the read
  // stays inside the array and each round shrinks the range.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    // On an equal code the upper end moves down instead of the search stopping, which is what
    // leads to the first of several equal rows rather than to whichever one was hit.
    if (kTable[kByCode[mid]].code < code) lo = mid + 1; else hi = mid;
  }
  // Asked for code 3, this returns 3: the codes 0, 1 and 2 fill the first three places, and the
  // next one belongs to '#Ang'. The caller's comparison then turns that into "not found".
  return lo;
}

// The same search over kByStringID, with the same duty on the caller to check the result. It must
// compare exactly as SortedBy(true) does; a case-insensitive comparison in only one of them would
// make entries unreachable.
constexpr size_t LowerBoundStringID(std::string_view id) {
  size_t lo = 0, hi = kCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kTable[kByStringID[mid]].stringID < id) lo = mid + 1; else hi = mid;
  }
  // For an ID greater than all in the table this is kCount, one past the last valid position.
  return lo;
}

// One string ID names one code.
constexpr bool StringIDsAreUnambiguous() {
  // Starts at 1 because each step looks at a row and the one before it. Neighbours are enough:
  // equal IDs form one run in this order, and if two codes occur within a run, they must differ at
  // some adjacent pair.
  for (size_t i = 1; i < kCount; ++i) {
    const Term& a = kTable[kByStringID[i - 1]];
    const Term& b = kTable[kByStringID[i]];
    // Rows without a string ID are skipped, since many different codes share the empty text.
    // Repeating an ID is allowed while the code agrees: "offset" appears as event, class and key,
    // each time with 'Ofst', and passes.
    if (!a.stringID.empty() && a.stringID == b.stringID && a.code != b.code) return false;
  }
  return true;
}
// A new row that reuses an ID for another code fails the build here. Without this, a lookup by ID
// would silently return whichever row stands first in the table.
static_assert(StringIDsAreUnambiguous(), "a string ID names two different codes");

// Every term name starts with its kind word.
constexpr bool TermNamesHaveKinds() {
  // The last entry covers the dialog options, whose names begin with none of the other words. A
  // row of a new kind needs its word added here first.
  constexpr std::string_view kinds[] = {"event", "class", "key", "enum", "type",
                                        "unit", "form", "plugInDialog"};
  // Visits every row, so one misnamed row is enough to fail the check.
  for (const Term& t : kTable) {
    bool ok = false;
    // Tests the beginning of the name only. For a name shorter than the kind word, substr returns
    // what there is and the comparison simply fails.
    for (auto k : kinds)
      if (t.termName.substr(0, k.size()) == k) ok = true;
    if (!ok) return false;
  }
  return true;
}
static_assert(TermNamesHaveKinds(), "a term name lacks its kind word");
}  // namespace detail

// A view in table order, not sorted, and with repeated codes left in. It refers to constant data
// that lasts as long as the program, so it may be kept.
inline constexpr std::span<const Term> Table() { return detail::kTable; }

// The entry that names a code (the first in table order), or nullptr.
constexpr const Term* FindByCode(uint32_t code) {
  // Lands on the earliest table row of the code, thanks to the tie rule in SortedBy. 'Ofst'
  // therefore yields eventOffset, although a class and a key share the code.
  size_t i = detail::LowerBoundCode(code);
  // The bound is tested first because kCount must not be used as a position. The equality test
  // then rejects the next larger code. FindByCode(0) is a hit, the first dialog option, so test
  // the pointer and not the code.
  if (i < detail::kCount && detail::kTable[detail::kByCode[i]].code == code)
    return &detail::kTable[detail::kByCode[i]];
  return nullptr;
}

// The entry of a string ID, or nullptr (also for the empty text).
constexpr const Term* FindByStringID(std::string_view id) {
  // Needed because the empty text does occur in the table. Without this line the search would stop
  // at position 0 and return classCalculation, the first row that has no string ID.
  if (id.empty()) return nullptr;
  size_t i = detail::LowerBoundStringID(id);
  // An exact match including case: "feather" is found, "Feather" is not. For a repeated ID the
  // earliest row is returned, so its kind may not be the one the caller has in mind, though the
  // code is the same.
  if (i < detail::kCount && detail::kTable[detail::kByStringID[i]].stringID == id)
    return &detail::kTable[detail::kByStringID[i]];
  return nullptr;
}

// The code a string ID names in the vocabulary.
constexpr std::optional<uint32_t> CodeOf(std::string_view id) {
  // Several IDs can lead to one code, so converting there and back may change the text. "reds"
  // gives 'Rds ', and StringIDOf('Rds ') gives "radius", because the key stands before the
  // enumeration value.
  const Term* t = FindByStringID(id);
  // An unknown ID and the empty text both end here. The optional keeps a miss apart from every
  // possible code value, so no number has to be reserved for it.
  if (!t) return std::nullopt;
  return t->code;
}

// The string ID of a code: the first entry of the code that has one; empty when none.
constexpr std::string_view StringIDOf(uint32_t code) {
  // Walks the run of rows that share the code, in table order, and ends at the first different
  // code or at the end of the index. If the code is absent, the condition fails at once and the
  // body never runs.
  for (size_t i = detail::LowerBoundCode(code);
       i < detail::kCount && detail::kTable[detail::kByCode[i]].code == code; ++i) {
    const Term& t = detail::kTable[detail::kByCode[i]];
    // Rows without an ID are passed over rather than ending the search. For 'Mgnt' the first row
    // already has one, so the answer is "magenta" and never the later "magentas".
    if (!t.stringID.empty()) return t.stringID;
  }
  // Reached for an unknown code and for one whose rows all lack an ID, such as 'UntF'; the caller
  // cannot tell the two apart. This view has a null data pointer, so check empty() before handing
  // data() to a function that expects C text.
  return {};
}

// The terminology name of a code for a kind word ("key", "type", "class", "enum",
// "unit", "form", "event"): the first entry in table order whose code matches and whose
// name contains the word (case-sensitive). Empty when there is none.
constexpr std::string_view TermNameOf(uint32_t code, std::string_view kind) {
  // The same walk as in StringIDOf, but choosing by kind. For 'Ofst' and "key" it passes
  // eventOffset and classOffset and returns keyOffset.
  for (size_t i = detail::LowerBoundCode(code);
       i < detail::kCount && detail::kTable[detail::kByCode[i]].code == code; ++i) {
    const Term& t = detail::kTable[detail::kByCode[i]];
    // Case matters: 'UntF' with "type" gives typeUnitDouble, the earlier of its two rows, while
    // "unit" finds nothing because the names spell it "Unit". An empty kind matches at once and
    // gives the code's first name.
    if (t.termName.find(kind) != std::string_view::npos) return t.termName;
  }
  // Also the result for a known code that has no row of the wanted kind, so an empty answer does
  // not mean that the code is missing from the table.
  return {};
}

}  // namespace tessela::vocabulary
