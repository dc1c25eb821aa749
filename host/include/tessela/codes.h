// One name for each four-character code that the host, the program, Varnex and the
// plug-ins speak, so that a code is spelled in one place. The vocabulary's codes carry
// its terminology names (the kind first: event, class, key, enum, type, unit, form);
// a test holds every one of them to the vocabulary table. The codes after them are
// ones the vocabulary does not know: Tessela's own request keys and a few spellings of
// the commands. Tessela's run-parameter and catalogue keys are in
// tessela/protocol/keys.h.
#pragma once

#include <string_view>

#include "tessela/host_api.h"
#include "tessela/vocabulary.h"

namespace tessela::code {

// clang-format off
#define TESSELA_VOCABULARY_CODES(X) \
  X(eventAddNoise, "AdNs") \
  X(eventAlign, "Algn") \
  X(eventApplyImage, "AppI") \
  X(eventBlur, "Blr ") \
  X(eventBlurMore, "BlrM") \
  X(eventBorder, "Brdr") \
  X(eventBrightness, "BrgC") \
  X(eventCanvasSize, "CnvS") \
  X(eventChannelMixer, "ChnM") \
  X(eventGradientMap, "GdMp") \
  X(eventSelectiveColor, "SlcC") \
  X(eventClose, "Cls ") \
  X(eventClear, "Cler") \
  X(eventColorBalance, "ClrB") \
  X(eventColorRange, "ClrR") \
  X(eventContract, "Cntc") \
  X(eventConvertMode, "CnvM") \
  X(eventCopy, "copy") \
  X(eventCopyMerged, "CpyM") \
  X(eventCopyToLayer, "CpTL") \
  X(eventCrop, "Crop") \
  X(eventCurves, "Crvs") \
  X(eventCustom, "Cstm") \
  X(eventCut, "cut ") \
  X(eventCutToLayer, "CtTL") \
  X(eventDelete, "Dlt ") \
  X(eventDesaturate, "Dstt") \
  X(eventDespeckle, "Dspc") \
  X(eventDuplicate, "Dplc") \
  X(eventEmboss, "Emb ") \
  X(eventEqualize, "Eqlz") \
  X(eventExchange, "Exch") \
  X(eventExpand, "Expn") \
  X(eventExposure, "Exps") \
  X(eventFade, "Fade") \
  X(eventFeather, "Fthr") \
  X(eventFill, "Fl  ") \
  X(eventFindEdges, "FndE") \
  X(eventFlattenImage, "FltI") \
  X(eventFlip, "Flip") \
  X(eventGaussianBlur, "GsnB") \
  X(eventGet, "getd") \
  X(eventGradient, "Grdn") \
  X(eventGrow, "Grow") \
  X(eventHide, "Hd  ") \
  X(eventHighPass, "HghP") \
  X(eventHueSaturation, "HStr") \
  X(eventImageSize, "ImgS") \
  X(eventInvert, "Invr") \
  X(eventInverse, "Invs") \
  X(eventLevels, "Lvls") \
  X(eventMaximum, "Mxm ") \
  X(eventMedian, "Mdn ") \
  X(eventMergeLayersNew, "Mrg2") \
  X(eventMergeVisible, "MrgV") \
  X(eventMinimum, "Mnm ") \
  X(eventMotionBlur, "MtnB") \
  X(eventMove, "move") \
  X(eventMake, "Mk  ") \
  X(eventOffset, "Ofst") \
  X(eventOpen, "Opn ") \
  X(eventPaste, "past") \
  X(eventPlay, "Ply ") \
  X(eventPosterize, "Pstr") \
  X(eventPurge, "Prge") \
  X(eventRadialBlur, "RdlB") \
  X(eventReplace, "Rplc") \
  X(eventReset, "Rset") \
  X(eventRevert, "Rvrt") \
  X(eventRotate, "Rtte") \
  X(eventSave, "save") \
  X(eventSelect, "slct") \
  X(eventSet, "setd") \
  X(eventSharpen, "Shrp") \
  X(eventSharpenEdges, "ShrE") \
  X(eventSharpenMore, "ShrM") \
  X(eventShow, "Shw ") \
  X(eventSimilar, "Smlr") \
  X(eventSmartBlur, "SmrB") \
  X(eventSmooth, "Smth") \
  X(eventStop, "Stop") \
  X(eventStroke, "Strk") \
  X(eventThreshold, "Thrs") \
  X(eventTransform, "Trnf") \
  X(eventTrim, "Trim") \
  X(eventUndo, "undo") \
  X(eventUnsharpMask, "UnsM") \
  X(classApplication, "capp") \
  X(classBackgroundLayer, "BckL") \
  X(classBitmapMode, "BtmM") \
  X(classChannel, "Chnl") \
  X(classChannelMatrix, "ChMx") \
  X(classCalculation, "Clcl") \
  X(classCMYKColorMode, "CMYM") \
  X(classCMYKColor, "CMYC") \
  X(classColor, "Clr ") \
  X(classCurvesAdjustment, "CrvA") \
  X(classAdjustmentLayer, "AdjL") \
  X(classDocument, "Dcmn") \
  X(classGrayscaleMode, "Grys") \
  X(classGrayscale, "Grsc") \
  X(classHistoryState, "HstS") \
  X(classHSBColor, "HSBC") \
  X(classHueSatAdjustmentV2, "Hst2") \
  X(classJPEGFormat, "JPEG") \
  X(classLabColorMode, "LbCM") \
  X(classLabColor, "LbCl") \
  X(classLayer, "Lyr ") \
  X(classLevelsAdjustment, "LvlA") \
  X(classOffset, "Ofst") \
  X(classPhotoshop35Format, "Pht3") \
  X(classPNGFormat, "PNGF") \
  X(classPoint, "Pnt ") \
  X(classProperty, "Prpr") \
  X(classRectangle, "Rctn") \
  X(classRGBColor, "RGBC") \
  X(classRGBColorMode, "RGBM") \
  X(classSelection, "csel") \
  X(classSnapshot, "SnpS") \
  X(classTIFFFormat, "TIFF") \
  X(classColorStop, "Clrt") \
  X(classTransparencyStop, "TrnS") \
  X(classGradient, "Grdn") \
  X(classGradientMap, "GdMp") \
  X(classColorCorrection, "ClrC") \
  X(keyAdjustment, "Adjs") \
  X(keyAmount, "Amnt") \
  X(keyAngle, "Angl") \
  X(keyAntiAlias, "AntA") \
  X(keyAs, "As  ") \
  X(keyAt, "At  ") \
  X(keyBackground, "Bckg") \
  X(keyBounds, "Bnds") \
  X(keyB, "B   ") \
  X(keyBackgroundColor, "BckC") \
  X(keyA, "A   ") \
  X(keyBlack, "Blck") \
  X(keyBlue, "Bl  ") \
  X(keyBottom, "Btom") \
  X(keyBrightness, "Brgh") \
  X(keyType, "Type") \
  X(keyContrast, "Cntr") \
  X(keyCenter, "Cntr") \
  X(keyChannel, "Chnl") \
  X(keyChannelName, "ChnN") \
  X(keyColor, "Clr ") \
  X(keyColorize, "Clrz") \
  X(keyColorIndicates, "ClrI") \
  X(keyCalculation, "Clcn") \
  X(keyConstrainProportions, "CnsP") \
  X(keyConstant, "Cnst") \
  X(keyContiguous, "Cntg") \
  X(keyContinue, "Cntn") \
  X(keyCopy, "Cpy ") \
  X(keyCount, "Cnt ") \
  X(keyCurve, "Crv ") \
  X(keyCyan, "Cyn ") \
  X(keyDensity, "Dnst") \
  X(keyDepth, "Dpth") \
  X(keyDistance, "Dstn") \
  X(keyDistribution, "Dstr") \
  X(keyDocument, "Dcmn") \
  X(keyDocumentID, "DocI") \
  X(keyDither, "Dthr") \
  X(keyDuplicate, "Dplc") \
  X(keyExposure, "Exps") \
  X(keyFileReference, "FilR") \
  X(keyFlatten, "Fltt") \
  X(keyForegroundColor, "FrgC") \
  X(keyFreeTransformCenterState, "FTcs") \
  X(keyFormat, "Fmt ") \
  X(keyFrom, "From") \
  X(keyFuzziness, "Fzns") \
  X(keyGamma, "Gmm ") \
  X(keyGray, "Gry ") \
  X(keyGreen, "Grn ") \
  X(keyGroup, "Grup") \
  X(keyHeight, "Hght") \
  X(keyHighlightLevels, "HghL") \
  X(keyHorizontal, "Hrzn") \
  X(keyHostName, "HstN") \
  X(keyHostVersion, "HstV") \
  X(keyHue, "H   ") \
  X(keyIn, "In  ") \
  X(keyInput, "Inpt") \
  X(keyIntent, "Inte") \
  X(keyInterpolation, "Intr") \
  X(keyInvert, "Invr") \
  X(keyIsDirty, "IsDr") \
  X(keyItemIndex, "ItmI") \
  X(keyLayer, "Lyr ") \
  X(keyLayerID, "LyrI") \
  X(keyLeft, "Left") \
  X(keyLevel, "Lvl ") \
  X(keyLightness, "Lght") \
  X(keyLuminance, "Lmnc") \
  X(keyLowerCase, "LwCs") \
  X(keyMagenta, "Mgnt") \
  X(keyMakeVisible, "MkVs") \
  X(keyMapBlack, "MpBl") \
  X(keyMapping, "Mpng") \
  X(keyMatrix, "Mtrx") \
  X(keyMerge, "Mrge") \
  X(keyMerged, "Mrgd") \
  X(keyMask, "Msk ") \
  X(keyMaximum, "Mxm ") \
  X(keyMinimum, "Mnm ") \
  X(keyMessage, "Msge") \
  X(keyMidtoneLevels, "MdtL") \
  X(keyMode, "Md  ") \
  X(keyMonochromatic, "Mnch") \
  X(keyName, "Nm  ") \
  X(keyNoise, "Nose") \
  X(keyNew, "Nw  ") \
  X(keyNull, "null") \
  X(keyNumberOfChannels, "NmbO") \
  X(keyNumberOfLayers, "NmbL") \
  X(keyOffset, "Ofst") \
  X(keyOpacity, "Opct") \
  X(keyOutput, "Otpt") \
  X(keyPosition, "Pstn") \
  X(keyPreserveTransparency, "PrsT") \
  X(keyPreserveLuminosity, "PrsL") \
  X(keyQuality, "Qlty") \
  X(keyRadius, "Rds ") \
  X(keyRasterize, "Rstr") \
  X(keyRed, "Rd  ") \
  X(keyRelative, "Rltv") \
  X(keyResolution, "Rslt") \
  X(keyRight, "Rght") \
  X(keyRulerUnits, "RlrU") \
  X(keySaturation, "Strt") \
  X(keySaving, "Svng") \
  X(keyScale, "Scl ") \
  X(keySelection, "fsel") \
  X(keyShowToolTips, "ShwT") \
  X(keyShadowLevels, "ShdL") \
  X(keyYellow, "Yllw") \
  X(keyYellowColor, "Ylw ") \
  X(keySize, "Sz  ") \
  X(keyThreshold, "Thsh") \
  X(keyTitle, "Ttl ") \
  X(keyTo, "T   ") \
  X(keyTolerance, "Tlrn") \
  X(keyTool, "Tool") \
  X(keyTop, "Top ") \
  X(keyUserMaskEnabled, "UsrM") \
  X(keyUsing, "Usng") \
  X(keyValue, "Vl  ") \
  X(keyVersionFix, "VrsF") \
  X(keyVersionMajor, "VrsM") \
  X(keyVersionMinor, "VrsN") \
  X(keyVertical, "Vrtc") \
  X(keyVisible, "Vsbl") \
  X(keyWidth, "Wdth") \
  X(keyGradient, "Grad") \
  X(keyGradientForm, "GrdF") \
  X(keyColors, "Clrs") \
  X(keyColorCorrection, "ClrC") \
  X(keyMethod, "Mthd") \
  X(keyTransparency, "Trns") \
  X(keyLocation, "Lctn") \
  X(keyMidpoint, "Mdpn") \
  X(keyReverse, "Rvrs") \
  X(keyWhite, "Wht ") \
  X(keyWith, "With") \
  X(enumAll, "Al  ") \
  X(enumAdd, "Add ") \
  X(enumBack, "Back") \
  X(enumBackgroundColor, "BckC") \
  X(enumBicubic, "Bcbc") \
  X(enumBilinear, "Blnr") \
  X(enumBitmap, "Btmp") \
  X(enumBlack, "Blck") \
  X(enumAbsolute, "Absl") \
  X(enumRelative, "Rltv") \
  X(enumReds, "Rds ") \
  X(enumYellows, "Ylws") \
  X(enumGreens, "Grns") \
  X(enumCyans, "Cyns") \
  X(enumBlues, "Bls ") \
  X(enumMagentas, "Mgnt") \
  X(enumWhites, "Whts") \
  X(enumNeutrals, "Ntrl") \
  X(enumBlacks, "Blks") \
  X(enumBlue, "Bl  ") \
  X(enumBottom, "Btom") \
  X(enumClipboard, "Clpb") \
  X(enumCMYK, "ECMY") \
  X(enumColor, "Clr ") \
  X(enumColorBurn, "CBrn") \
  X(enumColorDodge, "CDdg") \
  X(enumComposite, "Cmps") \
  X(enumCenter, "Cntr") \
  X(enumCurrentHistoryState, "CrnH") \
  X(enumDarken, "Drkn") \
  X(enumDifference, "Dfrn") \
  X(enumDissolve, "Dslv") \
  X(enumDuotone, "Dtn ") \
  X(enumExclusion, "Xclu") \
  X(enumFirst, "Frst") \
  X(enumFront, "Frnt") \
  X(enumForegroundColor, "FrgC") \
  X(enumFullDocument, "FllD") \
  X(enumGaussian, "Gsn ") \
  X(enumGray, "Gry ") \
  X(enumGrayscale, "Gryc") \
  X(enumGreen, "Grn ") \
  X(enumHardLight, "HrdL") \
  X(enumHideAll, "HdAl") \
  X(enumHideSelection, "HdSl") \
  X(enumHue, "H   ") \
  X(enumIndexedColor, "Indl") \
  X(enumLab, "LbCl") \
  X(enumLast, "Lst ") \
  X(enumLighten, "Lghn") \
  X(enumLeft, "Left") \
  X(enumLuminosity, "Lmns") \
  X(enumMask, "Msk ") \
  X(enumMergedLayers, "MrgL") \
  X(enumMultichannel, "Mlth") \
  X(enumMultiply, "Mltp") \
  X(enumNearestNeighbor, "Nrst") \
  X(enumNext, "Nxt ") \
  X(enumNo, "N   ") \
  X(enumNone, "None") \
  X(enumNormal, "Nrml") \
  X(enumOverlay, "Ovrl") \
  X(enumPrevious, "Prvs") \
  X(enumQCSAverage, "Qcsa") \
  X(enumRed, "Rd  ") \
  X(enumRevealAll, "RvlA") \
  X(enumRevealSelection, "RvlS") \
  X(enumRGBColor, "RGBC") \
  X(enumRGB, "RGB ") \
  X(enumRight, "Rght") \
  X(enumRulerCm, "RrCm") \
  X(enumRulerInches, "RrIn") \
  X(enumRulerMm, "RrMm") \
  X(enumRulerPercent, "RrPr") \
  X(enumRulerPicas, "RrPi") \
  X(enumRulerPixels, "RrPx") \
  X(enumRulerPoints, "RrPt") \
  X(enumSaturation, "Strt") \
  X(enumScreen, "Scrn") \
  X(enumSoftLight, "SftL") \
  X(enumSubtract, "Sbtr") \
  X(enumTarget, "Trgt") \
  X(enumTop, "Top ") \
  X(enumTransparency, "Trsp") \
  X(enumUniform, "Unfr") \
  X(enumWhite, "Wht ") \
  X(enumYes, "Ys  ") \
  X(enumLinear, "Lnr ") \
  X(enumRadial, "Rdl ") \
  X(enumCustomStops, "CstS") \
  X(enumUserStop, "UsrS") \
  X(typeBlendMode, "BlnM") \
  X(typeChannel, "Chnl") \
  X(typeCalculation, "Clcn") \
  X(typeFillContents, "FlCn") \
  X(typeHorizontalLocation, "HrzL") \
  X(typeInterpolation, "Intp") \
  X(typeOrdinal, "Ordn") \
  X(typePurgeItem, "PrgI") \
  X(typeQuadCenterState, "QCSt") \
  X(typeRulerUnits, "RlrU") \
  X(typeUserMaskOptions, "UsrM") \
  X(typeVerticalLocation, "VrtL") \
  X(typeYesNo, "YsN ") \
  X(typeGradientType, "GrdT") \
  X(typeGradientForm, "GrdF") \
  X(typeColors, "Clrs") \
  X(typeCorrectionMethod, "CrcM") \
  X(typeColorStopType, "Clry") \
  X(typeAlias, "alis") \
  X(typeBoolean, "bool") \
  X(typeChar, "TEXT") \
  X(typeClass, "Clss") \
  X(typeEnumerated, "enum") \
  X(typeFloat, "doub") \
  X(typeGlobalClass, "GlbC") \
  X(typeGlobalObject, "GlbO") \
  X(typeInteger, "long") \
  X(typeNull, "null") \
  X(typeObject, "Objc") \
  X(typeObjectReference, "obj ") \
  X(typePath, "Pth ") \
  X(typeRawData, "tdta") \
  X(typeType, "type") \
  X(typeUnitDouble, "UntF") \
  X(typeUnitFloat, "UntF") \
  X(typeValueList, "VlLs") \
  X(unitAngle, "#Ang") \
  X(unitDensity, "#Rsl") \
  X(unitDistance, "#Rlt") \
  X(unitMillimeters, "#Mlm") \
  X(unitNone, "#Nne") \
  X(unitPercent, "#Prc") \
  X(unitPixels, "#Pxl") \
  X(unitPoints, "#Pnt") \
  X(formClass, "Clss") \
  X(formEnumerated, "Enmr") \
  X(formIdentifier, "Idnt") \
  X(formIndex, "indx") \
  X(formName, "name") \
  X(formOffset, "rele") \
  X(formProperty, "prop")

// Each row hands X a constant's name and its four-character text, and whoever expands the list
// decides what X does with them. Names must be unique across both lists, because both are expanded
// into the same namespace and a repeated name would be a redefinition. Codes may repeat:
// keyHistoryStates and enumHistory are both "HsSt", and keyLevels shares "Lvls" with eventLevels.
// Every row but the last ends in a backslash, so a remark inside the list has to be a block
// comment; a line comment would swallow the rows after it.
#define TESSELA_OWN_CODES(X) \
  X(enumBackward, "Bckw") \
  X(enumForward, "Fwrd") \
  X(enumBilinearShort, "Bln ") \
  X(enumCompositeChannel, "CmpC") \
  X(enumCurrentLayer, "CrnL") \
  X(keyHistoryStates, "HsSt") \
  X(keyLevels, "Lvls") /* Posterize's steps; the Levels event's code and string ID */ \
  X(enumHistory, "HsSt") \
  X(enumMaskedAreas, "MskA") \
  X(typeMaskIndicator, "MskI") \
  X(enumSelectedAreas, "SlcA") \
  X(classPaintbrushTool, "PbTl") \
  X(keyTargetMode, "TMd ") \
  X(enumPerceptual, "Img ") \
  X(enumSaturationIntent, "Grp ") \
  X(enumRelativeColorimetric, "Clrm") \
  X(enumAbsoluteColorimetric, "AClr") \
  X(typeAntiAlias, "Annt") \
  X(enumAntiAliasNone, "Anno") \
  X(keyLZWCompression, "LZWC") \
  X(keyLocalRange, "LclR") \
  X(keyResample, "Rsmp") \
  X(keyDomain, "Domn") \
  X(keyEdgeWidth, "EdgW") \
  X(keyFunction, "Func") \
  X(keyPrecompute, "PCmp") \
  X(keyUsePrecomputed, "UCmp") \
  X(keyParameterList, "PLst") \
  X(classParameter, "Parm") \
  X(keyValues, "hVal") \
  X(keyRanking, "hRnk") \
  X(keyCurvesMapping, "HCMp") \
  X(keyShowCurves, "HCSh")
// clang-format on

#define TESSELA_DECLARE_CODE(name, text) inline constexpr TypeID name = vocabulary::FourCC(text);
// Turns each row into one constant: X(eventAddNoise, "AdNs") becomes an inline constexpr TypeID
// named eventAddNoise, worked out at compile time and shared by all translation units that include
// the header. Rows with the same text give equal constants, so keyContrast, keyCenter and
// enumCenter, all "Cntr", cannot be separate case labels in one switch. Some names, such as
// typeInteger and formClass, also exist as global enumerators in host_api.h. Inside this namespace
// the constants hide those, but a using-directive for it at global scope makes the unqualified
// names ambiguous.
TESSELA_VOCABULARY_CODES(TESSELA_DECLARE_CODE)
TESSELA_OWN_CODES(TESSELA_DECLARE_CODE)
#undef TESSELA_DECLARE_CODE

// The names as text, for the test that holds them to the vocabulary.
struct Named {
  // The constant's identifier exactly as the list spells it, with its lower-case kind in front:
  // "eventAddNoise", not "AddNoise". A comparison with names stored without the kind has to allow
  // for that prefix, which ends before the first capital letter. The view refers to a string
  // literal made by the preprocessor, so it stays valid for the whole run, and copying a Named
  // copies no text and leaves nothing to free.
  std::string_view name;
  // Taken from the declared constant, not converted a second time from the four-character text, so
  // a table entry cannot disagree with what the rest of the program uses under that name. It does
  // not identify an entry by itself: typeUnitDouble and typeUnitFloat are both "UntF". Only the
  // name is unique, so a lookup that must tell such entries apart has to go by name, or by code
  // together with the kind prefix.
  TypeID code;
};
// Uses the name twice: #name makes its spelling into a string, and the bare name reads the
// constant's value. The constants must therefore be declared before this is expanded. The text
// argument goes unused here, but the parameter has to stay because every row passes two arguments.
// The order inside the braces follows the members of Named, which is initialised as an aggregate.
// The comma at the end separates one row from the next, as the lists have none between rows, and a
// trailing comma after the last row is allowed in a braced initialiser.
#define TESSELA_NAME_CODE(name, text) Named{#name, name},
// Built from the same rows as the constants, so a new row in the list brings both its constant and
// its entry here, and the array's length follows by itself. Entries keep the order of the list,
// which is sorted neither by name nor by code, so a binary search would miss entries. A
// front-to-back search by code stops at the first row that has it: for "Ofst" it finds eventOffset
// and never gets to classOffset or keyOffset, which come later in the list.
inline constexpr Named kVocabularyNames[] = {TESSELA_VOCABULARY_CODES(TESSELA_NAME_CODE)};
// Kept apart from the vocabulary's table because these names are not expected to be found there;
// in one array, a check of every entry against the vocabulary would meet them too. Moving a row
// from one list to the other leaves its constant's name and value unchanged and only changes the
// array that carries it. The two arrays can hold equal codes under different names, as with
// keyLevels here and eventLevels in the other, so code that joins them must not take the TypeID as
// a unique key.
inline constexpr Named kOwnNames[] = {TESSELA_OWN_CODES(TESSELA_NAME_CODE)};
#undef TESSELA_NAME_CODE

}  // namespace tessela::code
