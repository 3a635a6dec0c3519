/*
 * Holds the constant tables that let the same loading and calling code serve all six plug-in
 * kinds. PlugIn binds names[i] into slot i, so a name's position is what the required bits and the
 * init, free, info, dialog, help and error-handler indexes refer to. Inserting or moving a name
 * therefore means adjusting the numbers in that kind's row as well. The remaining numbers are
 * return codes and byte offsets into the info record.
 */
#include "pluginmgr/PlugInKind.h"

namespace {

// Turns name positions into a mask: Bits(0, 2, 3) is 1 + 4 + 8 = 13. Positions must stay below 32.
constexpr uint32_t Bits(int a) { return 1u << a; }
template <class... Rest>
constexpr uint32_t Bits(int a, Rest... rest) { return (1u << a) | Bits(rest...); }

// These 22 names fill PlugIn::kMaxEntryPoints exactly; one more needs that constant raised, or
// binding would write past the table.
const char* const kDecoderNames[] = {
    "IDP_Init", "IDP_Free", "IDP_GetPlugInInfo", "IDP_ShowPlugInDialog", "IDP_GetError",
    "IDP_OpenImage", "IDP_CloseImage", "IDP_GetImageInfo", "IDP_GetPageInfo", "IDP_PageDecode",
    "IDP_PageDecodeStart", "IDP_PageDecodeStep", "IDP_PageDecodeStop", "IDP_GetMetadata",
    "IDP_FreeMetadata", "IDP_GetEmbeddeddata", "IDP_FreeEmbeddeddata", "IDP_GetAudio", "IDP_Help",
    "IDP_CreateView", "IDP_PreTranslateMessage", "IDP_ErrorHandler"};

// The dialog entry is at position 5 here, not at 3 as in the other kinds.
const char* const kPaneNames[] = {"PXP_Init",      "PXP_Free",
                                  "PXP_GetPlugInInfo", "PXP_StartPane",
                                  "PXP_PreTranslateMessage", "PXP_ShowPlugInDialog",
                                  "PXP_Help",      "PXP_ErrorHandler"};

const char* const kEncoderNames[] = {
    "IEP_Init", "IEP_Free", "IEP_GetPlugInInfo", "IEP_ShowPlugInDialog", "IEP_GetError",
    "IEP_GetDefaultEncodeParams", "IEP_ShowEncodeParamsDialog", "IEP_GetValidPixelFormats",
    "IEP_ImageEncode", "IEP_ImageEncodeStart", "IEP_ImageEncodePage", "IEP_ImageEncodeFinish",
    "IEP_SetAudio", "IEP_SetMetadata", "IEP_Help", "IEP_ErrorHandler"};

const char* const kCameraNames[] = {
    "DCP_Init", "DCP_Free", "DCP_GetPlugInInfo", "DCP_ShowPlugInDialog", "DCP_GetError",
    "DCP_Connect", "DCP_Disconnect", "DCP_GetDirInfo", "DCP_FreeDirInfo", "DCP_FreeFileInfo",
    "DCP_GetFileInfo", "DCP_GetFile", "DCP_GetFileStart", "DCP_GetFileStep", "DCP_GetFileStop",
    "DCP_DeleteFile", "DCP_TakePicture", "DCP_TakePictureConfig", "DCP_Help", "DCP_ErrorHandler"};

const char* const kCommandNames[] = {"CXP_Init",          "CXP_Free",
                                     "CXP_GetPlugInInfo", "CXP_ShowPlugInDialog",
                                     "CXP_InvokeCommand", "CXP_Help",
                                     "CXP_ErrorHandler"};

const char* const kArchiveNames[] = {
    "AMP_Init", "AMP_Free", "AMP_GetPlugInInfo", "AMP_ShowPlugInDialog", "AMP_GetError",
    "AMP_OpenArchive", "AMP_CloseArchive", "AMP_GetArchiveInfo", "AMP_FileDecode",
    "AMP_FileDecodeStart", "AMP_FileDecodeStep", "AMP_FileDecodeStop", "AMP_CreateArchive",
    "AMP_DeleteFiles", "AMP_AddFiles", "AMP_RenameFiles", "AMP_GetDefaultAddParams",
    "AMP_ShowAddParamsDialog", "AMP_Help", "AMP_ErrorHandler"};

// Takes the array by reference, so the count follows the list at compile time and a plain pointer
// is rejected.
template <int N>
constexpr int Count(const char* const (&)[N]) {
  return N;
}

}  // namespace

// Fields: prefix, names, count, required, failure, missing, init, free, info, dialog, help,
// error handler, dialog args, layout, info size, head size, name, icon, count, records, record size,
// lists formats.
const PlugInKind kDecoderKind = {
    "IDP", kDecoderNames, Count(kDecoderNames), Bits(0, 2, 5, 6, 7, 8, 9), -14, -4,
    0, 1, 2, 3, 18, 21, 1, InfoLayout::Formats, 60, 56, 8, 48, 52, 56, 80, true};
// The head size of 56 ends right after the 4-byte count at 52, where the records pointer starts.
const PlugInKind kArchiveKind = {
    "AMP", kArchiveNames, Count(kArchiveNames), Bits(0, 2, 5, 6, 7, 8), -12, -7,
    0, 1, 2, 3, 18, 19, 1, InfoLayout::Formats, 60, 56, 8, 48, 52, 56, 80, true};
// The records are flat, yet listsFormats is on: FormatShortNames reads bytes 48 to 55, which lie
// inside the 68-byte record.
const PlugInKind kEncoderKind = {
    "IEP", kEncoderNames, Count(kEncoderNames), Bits(0, 2, 7, 8), -12, -4,
    0, 1, 2, 3, 14, 15, 1, InfoLayout::Flat, 60, 56, 8, 48, 52, 56, 68, true};
const PlugInKind kCameraKind = {
    "DCP", kCameraNames, Count(kCameraNames), Bits(0, 2, 5, 6, 7, 8, 9, 10, 11), -7, -2,
    0, 1, 2, 3, 18, 19, 2, InfoLayout::Flat, 60, 56, 8, 48, 52, 56, 52, false};
const PlugInKind kCommandKind = {
    "CXP", kCommandNames, Count(kCommandNames), Bits(0, 2, 4), -11, -4,
    0, 1, 2, 3, 5, 6, 1, InfoLayout::Flat, 60, 56, 8, 48, 52, 56, 276, false};
// The name, icon, count and records offsets are each 4 higher than in the other kinds, as are the
// info and head sizes. Record size is 0 because pane items carry their own size.
const PlugInKind kPaneKind = {
    "PXP", kPaneNames, Count(kPaneNames), Bits(0, 2, 3), -6, -4,
    0, 1, 2, 5, 6, 7, 1, InfoLayout::Pane, 64, 60, 12, 52, 56, 60, 0, false};
