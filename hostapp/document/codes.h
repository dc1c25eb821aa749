// Four-character codes of the classes, keys, enumerations and units that the
// document commands and properties speak.
#pragma once

#include "tessela/host_api.h"

namespace tessela::hostapp::code {

constexpr TypeID C(const char (&s)[5]) {
  return (TypeID(uint8_t(s[0])) << 24) | (TypeID(uint8_t(s[1])) << 16) |
         (TypeID(uint8_t(s[2])) << 8) | TypeID(uint8_t(s[3]));
}

// Classes
inline constexpr TypeID Document = C("Dcmn"), Layer = C("Lyr "), BackgroundLayer = C("BckL"),
                        Channel = C("Chnl"), Snapshot = C("SnpS"), HistoryState = C("HstS"),
                        Application = C("capp"), Property = C("Prpr"), Color = C("Clr "),
                        RGBColor = C("RGBC"), GrayColor = C("Grsc"), Rectangle = C("Rctn"),
                        PaintbrushTool = C("PbTl"), GrayscaleMode = C("Grys"),
                        RGBMode = C("RGBM"), PhotoshopFormat = C("Pht3"), PNGFormat = C("PNGF"),
                        TIFFFormat = C("TIFF"), JPEGFormat = C("JPEG"), Null = C("null");

// Keys
inline constexpr TypeID KeyNull = C("null"), Name = C("Nm  "), Merged = C("Mrgd"),
                        Saving = C("Svng"), To = C("T   "), Using = C("Usng"), At = C("At  "),
                        New = C("Nw  "), From = C("From"), Message = C("Msge"), Width = C("Wdth"),
                        Height = C("Hght"), Resolution = C("Rslt"), Constrain = C("CnsP"),
                        Interpolation = C("Intr"), Depth = C("Dpth"), TargetMode = C("TMd "),
                        Intent = C("Inte"), BlackPoint = C("MpBl"), Dither = C("Dthr"),
                        Top = C("Top "), Left = C("Left"), Bottom = C("Btom"), Right = C("Rght"),
                        Angle = C("Angl"), As = C("As  "), In = C("In  "), Copy = C("Cpy "),
                        AntiAlias = C("AntA"), MakeVisible = C("MkVs"), Opacity = C("Opct"),
                        Mode = C("Md  "), Visible = C("Vsbl"), Red = C("Rd  "), Green = C("Grn "),
                        Blue = C("Bl  "), Gray = C("Gry "), ColorIndicates = C("ClrI"),
                        DocumentID = C("DocI"), Title = C("Ttl "), Format = C("Fmt "),
                        NumberOfLayers = C("NmbL"), NumberOfChannels = C("NmbO"),
                        IsDirty = C("IsDr"), Background = C("Bckg"), LayerID = C("LyrI"),
                        ItemIndex = C("ItmI"), HistoryStates = C("HsSt"),
                        CurrentHistoryState = C("CrnH"), Selection = C("fsel"),
                        ForegroundColor = C("FrgC"), BackgroundColor = C("BckC"),
                        Quality = C("Qlty"), ChannelName = C("ChnN"), FileReference = C("FilR"),
                        Count = C("Cnt "), Offset = C("Ofst"), Horizontal = C("Hrzn"),
                        Vertical = C("Vrtc"), Delete = C("Dlt "), Bounds = C("Bnds"),
                        Tool = C("Tool");

// Enumeration types and values
inline constexpr TypeID Ordinal = C("Ordn"), Target = C("Trgt"), First = C("Frst"),
                        Last = C("Lst "), Next = C("Nxt "), Previous = C("Prvs"), All = C("Al  "),
                        None = C("None"), Front = C("Frnt"), Back = C("Back"),
                        Forward = C("Fwrd"), Backward = C("Bckw"), YesNo = C("YsN "),
                        Yes = C("Ys  "), No = C("N   "), UserMask = C("UsrM"),
                        RevealAll = C("RvlA"), HideAll = C("HdAl"), RevealSelection = C("RvlS"),
                        HideSelection = C("HdSl"), Mask = C("Msk "), Interpolate = C("Intp"),
                        Bicubic = C("Bcbc"), Bilinear = C("Bln "), NearestNeighbor = C("Nrst"),
                        MaskIndicator = C("MskI"), MaskedAreas = C("MskA"),
                        SelectedAreas = C("SlcA"), FullDocument = C("FllD"),
                        MergedLayers = C("MrgL"), CurrentLayer = C("CrnL"), PurgeItem = C("PrgI"),
                        Clipboard = C("Clpb"), History = C("HsSt"), BlendModeType = C("BlnM"),
                        Composite = C("CmpC"), RGBChannel = C("RGB ");

// Units
inline constexpr TypeID Pixels = C("#Pxl"), Points = C("#Rlt"), Percent = C("#Prc"),
                        Density = C("#Rsl"), Degrees = C("#Ang");

// Events
inline constexpr TypeID Select = C("slct"), Duplicate = C("Dplc"), Close = C("Cls "),
                        Set = C("setd"), Make = C("Mk  "), DeleteEvent = C("Dlt "),
                        CopyMerged = C("CpyM"), Paste = C("past"), Move = C("move"),
                        Purge = C("Prge"), ImageSize = C("ImgS"), ConvertMode = C("CnvM"),
                        Flatten = C("FltI"), MergeVisible = C("MrgV"), Crop = C("Crop"),
                        Clear = C("Cler"), Save = C("save"), Open = C("Opn ");

}  // namespace tessela::hostapp::code
