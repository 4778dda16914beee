// The host editor's plug-in interface as this suite uses it: the entry point, selectors,
// parameter records and procedure suites of format and export modules. The plug-ins and the
// stand-in host both build against this header, so the layout is ours; no binary
// compatibility with any other host is claimed.
//
// Conventions: every procedure uses OV_CDECL; results are int16 (0 success, negative an
// error); the data word that the host keeps for a plug-in between calls is pointer-sized;
// blocks are sized with sizeof, never with constants.
#pragma once

#include <cstdint>

#include "platform/hostapi/CallingConvention.h"

// ---------------------------------------------------------------------------------------
// Scalar types and constants

using HostErr = std::int16_t;     // 0 success, negative an error
using HostFourCC = std::uint32_t;  // four characters, the first in the high byte
using HostFixed = std::int32_t;    // 16.16 fixed point
using HostBool = std::uint8_t;
using HostDataWord = std::intptr_t;  // kept by the host for the plug-in between calls

// Opaque objects that belong to the host.
typedef struct HostHandleObject* HostHandle;          // a movable block (handle procedures)
typedef struct HostBufferObject* HostBufferId;        // a buffer (buffer procedures)
typedef struct HostReadTokenObject* HostReadToken;    // an open descriptor reader
typedef struct HostWriteTokenObject* HostWriteToken;  // an open descriptor writer

constexpr HostFourCC HostCode(const char (&s)[5]) {
  return (HostFourCC(std::uint8_t(s[0])) << 24) | (HostFourCC(std::uint8_t(s[1])) << 16) |
         (HostFourCC(std::uint8_t(s[2])) << 8) | HostFourCC(std::uint8_t(s[3]));
}

// Host error codes the plug-ins rely on.
constexpr HostErr kHostNoError = 0;
constexpr HostErr kHostParameterError = -50;  // a request that breaks the protocol
constexpr HostErr kHostOutOfMemory = -108;
constexpr HostErr kHostUserCancelled = -128;

// The largest image side the records carry (their sizes are 16-bit).
constexpr std::int32_t kHostMaxImageSide = 32767;

// Image modes of the records.
enum HostImageMode : std::int16_t {
  kHostModeBitmap = 0,
  kHostModeGrayscale = 1,
  kHostModeIndexed = 2,
  kHostModeRgb = 3,
  kHostModeCmyk = 4,
  kHostModeHsl = 5,
  kHostModeHsb = 6,
  kHostModeMultichannel = 7,
  kHostModeDuotone = 8,
  kHostModeLab = 9,
};

// Format module selectors.
enum HostFormatSelector : std::int16_t {
  kFormatAbout = 0,
  kFormatReadPrepare = 1,
  kFormatReadStart = 2,
  kFormatReadContinue = 3,
  kFormatReadFinish = 4,
  kFormatOptionsPrepare = 5,
  kFormatOptionsStart = 6,
  kFormatOptionsContinue = 7,
  kFormatOptionsFinish = 8,
  kFormatEstimatePrepare = 9,
  kFormatEstimateStart = 10,
  kFormatEstimateContinue = 11,
  kFormatEstimateFinish = 12,
  kFormatWritePrepare = 13,
  kFormatWriteStart = 14,
  kFormatWriteContinue = 15,
  kFormatWriteFinish = 16,
  kFormatFilterFile = 17,
};
constexpr int kFormatSelectorCount = 18;

// Export module selectors.
enum HostExportSelector : std::int16_t {
  kExportAbout = 0,
  kExportStart = 1,
  kExportContinue = 2,
  kExportFinish = 3,
  kExportPrepare = 4,
};

// ---------------------------------------------------------------------------------------
// Small records

struct HostRect16 {  // bottom and right exclusive
  std::int16_t top, left, bottom, right;
};

// What the host gives a plug-in of the platform: the window that owns its dialogs (0: none).
struct HostPlatformData {
  std::intptr_t hwnd;
};

// The window class of the host's main window, by which a plug-in finds it when the host
// gives it no window (the About box of the format plug-in).
constexpr const char* kHostMainWindowClass = "OvHostWindow";

// A file named by a length-prefixed path (at most 255 characters, backslash separators),
// with a NUL after the last character so the path can also be read as a C string.
struct HostFileSpec {
  std::uint8_t name[257];
};

// The record of selector 0.
struct HostAboutRecord {
  void* platformData;  // HostPlatformData*
};

// ---------------------------------------------------------------------------------------
// Procedures and suites

typedef HostBool(OV_CDECL* HostTestAbortProc)(void);                        // true: cancel
typedef void(OV_CDECL* HostProgressProc)(std::int32_t done, std::int32_t total);
typedef HostErr(OV_CDECL* HostAdvanceStateProc)(void);
typedef HostErr(OV_CDECL* HostProcessEventProc)(void* event);

// Buffers: large blocks of host memory.
struct HostBufferProcs {
  std::int16_t version;
  std::int16_t count;  // routines that follow
  HostErr(OV_CDECL* allocate)(std::int32_t size, HostBufferId* id);  // -108 when out of memory
  void*(OV_CDECL* lock)(HostBufferId id, HostBool moveHigh);
  void(OV_CDECL* unlock)(HostBufferId id);
  void(OV_CDECL* free)(HostBufferId id);
  std::int32_t(OV_CDECL* space)(void);  // bytes the host could still lend
};
constexpr std::int16_t kHostBufferProcsVersion = 2;
constexpr std::int16_t kHostBufferProcsCount = 5;

// Handles: movable blocks of host memory (image resources, profiles, descriptors).
struct HostHandleProcs {
  std::int16_t version;
  std::int16_t count;
  HostHandle(OV_CDECL* create)(std::int32_t size);  // null when out of memory
  void(OV_CDECL* dispose)(HostHandle h);
  std::int32_t(OV_CDECL* getSize)(HostHandle h);
  HostErr(OV_CDECL* setSize)(HostHandle h, std::int32_t size);
  void*(OV_CDECL* lock)(HostHandle h, HostBool moveHigh);
  void(OV_CDECL* unlock)(HostHandle h);
};
constexpr std::int16_t kHostHandleProcsVersion = 1;
constexpr std::int16_t kHostHandleProcsCount = 6;

// Descriptor (scripting) access. A descriptor is a host handle holding keyed values.
// Descriptor value types.
constexpr HostFourCC kHostTypeInteger = HostCode("long");
constexpr HostFourCC kHostTypeFloat = HostCode("doub");
constexpr HostFourCC kHostTypeUnitFloat = HostCode("UntF");
constexpr HostFourCC kHostTypeBoolean = HostCode("bool");
constexpr HostFourCC kHostTypeText = HostCode("TEXT");
constexpr HostFourCC kHostTypeAlias = HostCode("alis");
constexpr HostFourCC kHostTypeEnumerated = HostCode("enum");
constexpr HostFourCC kHostTypeClass = HostCode("type");
constexpr HostFourCC kHostTypeReference = HostCode("obj ");
constexpr HostFourCC kHostTypeObject = HostCode("Objc");
constexpr HostFourCC kHostTypeCount = HostCode("cnt ");
constexpr HostFourCC kHostTypeString = HostCode("Str ");
// Units of unit floats.
constexpr HostFourCC kHostUnitPixels = HostCode("#Pxl");
constexpr HostFourCC kHostUnitPercent = HostCode("#Prc");
constexpr HostFourCC kHostUnitResolution = HostCode("#Rsl");

struct HostReadDescriptorProcs {
  std::int16_t version;
  std::int16_t count;
  // keys: a list ended by 0 of keys the reader must find (may be null).
  HostReadToken(OV_CDECL* open)(HostHandle descriptor, const HostFourCC* keys);
  HostErr(OV_CDECL* close)(HostReadToken token);
  HostBool(OV_CDECL* getKey)(HostReadToken token, HostFourCC* key, HostFourCC* type, std::int32_t* flags);
  HostErr(OV_CDECL* getInteger)(HostReadToken token, std::int32_t* value);
  HostErr(OV_CDECL* getFloat)(HostReadToken token, double* value);
  HostErr(OV_CDECL* getUnitFloat)(HostReadToken token, HostFourCC* unit, double* value);
  HostErr(OV_CDECL* getBoolean)(HostReadToken token, HostBool* value);
  HostErr(OV_CDECL* getText)(HostReadToken token, HostHandle* text);  // the caller owns the handle
  HostErr(OV_CDECL* getAlias)(HostReadToken token, HostHandle* alias);  // the caller owns the handle
  HostErr(OV_CDECL* getEnumerated)(HostReadToken token, HostFourCC* value);
  HostErr(OV_CDECL* getClass)(HostReadToken token, HostFourCC* value);
  HostErr(OV_CDECL* getReference)(HostReadToken token, HostFourCC* value);
  HostErr(OV_CDECL* getObject)(HostReadToken token, HostFourCC* classId, HostHandle* descriptor);
  HostErr(OV_CDECL* getCount)(HostReadToken token, std::uint32_t* value);
  HostErr(OV_CDECL* getString)(HostReadToken token, std::uint8_t* text);  // length-prefixed, 256 bytes
  HostErr(OV_CDECL* getPinnedInteger)(HostReadToken token, std::int32_t min, std::int32_t max, std::int32_t* value);
  HostErr(OV_CDECL* getPinnedFloat)(HostReadToken token, const double* min, const double* max, double* value);
  HostErr(OV_CDECL* getPinnedUnitFloat)(HostReadToken token, const double* min, const double* max, HostFourCC* unit,
                                        double* value);
};
constexpr std::int16_t kHostReadDescriptorProcsVersion = 0;
constexpr std::int16_t kHostReadDescriptorProcsCount = 18;

struct HostWriteDescriptorProcs {
  std::int16_t version;
  std::int16_t count;
  HostWriteToken(OV_CDECL* open)(void);
  // Hands over the new descriptor; the host then owns the token's values.
  HostErr(OV_CDECL* close)(HostWriteToken token, HostHandle* descriptor);
  HostErr(OV_CDECL* putInteger)(HostWriteToken token, HostFourCC key, std::int32_t value);
  HostErr(OV_CDECL* putFloat)(HostWriteToken token, HostFourCC key, const double* value);
  HostErr(OV_CDECL* putUnitFloat)(HostWriteToken token, HostFourCC key, HostFourCC unit, const double* value);
  HostErr(OV_CDECL* putBoolean)(HostWriteToken token, HostFourCC key, HostBool value);
  HostErr(OV_CDECL* putText)(HostWriteToken token, HostFourCC key, HostHandle text);
  HostErr(OV_CDECL* putAlias)(HostWriteToken token, HostFourCC key, HostHandle alias);
  HostErr(OV_CDECL* putEnumerated)(HostWriteToken token, HostFourCC key, HostFourCC type, HostFourCC value);
  HostErr(OV_CDECL* putClass)(HostWriteToken token, HostFourCC key, HostFourCC value);
  HostErr(OV_CDECL* putReference)(HostWriteToken token, HostFourCC key, HostFourCC value);
  HostErr(OV_CDECL* putObject)(HostWriteToken token, HostFourCC key, HostFourCC classId, HostHandle descriptor);
  HostErr(OV_CDECL* putCount)(HostWriteToken token, HostFourCC key, std::uint32_t value);
  HostErr(OV_CDECL* putString)(HostWriteToken token, HostFourCC key, const std::uint8_t* text);
};
constexpr std::int16_t kHostWriteDescriptorProcsVersion = 0;
constexpr std::int16_t kHostWriteDescriptorProcsCount = 14;

// Play information: whether a replayed request shows its dialog.
constexpr std::int16_t kHostPlayDontDisplay = 0;
constexpr std::int16_t kHostPlayDisplay = 1;
constexpr std::int16_t kHostPlaySilent = 2;

struct HostDescriptorParameters {
  std::int16_t version;      // 0
  std::int16_t playInfo;     // kHostPlay...
  std::int16_t recordInfo;   // the plug-in sets 0 after storing a descriptor
  HostHandle descriptor;     // replayed values in; the new descriptor out
  HostWriteDescriptorProcs* writeProcs;
  HostReadDescriptorProcs* readProcs;
};
constexpr std::int16_t kHostDescriptorParametersVersion = 0;

// A picture handed to the display-pixels procedure: 8-bit planes, interleaved or not.
struct HostPixelMap {
  std::int32_t version;  // 1
  HostRect16 bounds;
  std::int32_t imageMode;
  std::int32_t rowBytes;
  std::int32_t colBytes;
  std::int32_t planeBytes;
  void* baseAddr;
  void* reserved[4];  // 0
};
// Draws source pixels of srcRect at (dstRow, dstCol) of a device context (HDC).
typedef HostErr(OV_CDECL* HostDisplayPixelsProc)(const HostPixelMap* source, const HostRect16* srcRect,
                                                std::int32_t dstRow, std::int32_t dstCol, void* deviceContext);

// Colour services: converts one colour between colour spaces. Components of 8-bit
// spaces carry the sample bytes 0 to 255 (Lab's a and b with 128 as zero).
enum HostColorSpace : std::int16_t {
  kHostSpaceRgb = 0,
  kHostSpaceHsb = 1,
  kHostSpaceCmyk = 2,
  kHostSpaceLab = 3,
  kHostSpaceGray = 4,
};
constexpr std::int16_t kHostConvertColor = 2;  // the only selector the plug-ins use
struct HostColorServicesInfo {
  std::int32_t infoSize;  // sizeof(HostColorServicesInfo)
  std::int16_t selector;
  std::int16_t sourceSpace;
  std::int16_t resultSpace;
  std::int16_t colorComponents[4];  // in: the source colour; out: the result
  HostBool resultInGamut;
};
typedef HostErr(OV_CDECL* HostColorServicesProc)(HostColorServicesInfo* info);

// ---------------------------------------------------------------------------------------
// The format module's record

struct HostFormatRecord {
  HostTestAbortProc abortProc;
  HostProgressProc progressProc;
  std::int32_t maxData;  // bytes the host suggests a plug-in keep in memory at once

  // Written at estimate: the bytes the file will take.
  std::int32_t minDataBytes;
  std::int32_t maxDataBytes;

  // Written on read, read on write.
  std::int16_t imageMode;
  std::int16_t imageHeight;
  std::int16_t imageWidth;
  std::int16_t depth;   // bits per sample: 8
  std::int16_t planes;  // colour planes plus extra channels
  HostFixed imageHRes;  // pixels per inch
  HostFixed imageVRes;
  std::uint8_t redLUT[256];  // indexed images
  std::uint8_t greenLUT[256];
  std::uint8_t blueLUT[256];
  HostHandle imageResources;  // image-resource blocks
  std::int32_t imageResourcesSize;
  HostHandle iccProfileData;
  std::int32_t iccProfileSize;
  HostBool canUseIccProfiles;  // read only: the host takes a profile on read

  // Set before each advance-state call: the buffer and which part of the image it holds.
  void* data;
  HostRect16 theRect;
  std::int16_t loPlane;
  std::int16_t hiPlane;
  std::int16_t colBytes;
  std::int32_t rowBytes;
  std::int32_t planeBytes;
  HostAdvanceStateProc advanceState;

  std::intptr_t dataFork;  // the open file (a Windows file handle)
  HostFileSpec* fileSpec;  // its name
  void* platformData;      // HostPlatformData*

  HostBufferProcs* bufferProcs;
  HostHandleProcs* handleProcs;
  HostDescriptorParameters* descriptorParameters;
  HostDisplayPixelsProc displayPixels;
  HostColorServicesProc colorServices;
  HostProcessEventProc processEvent;
};

// ---------------------------------------------------------------------------------------
// The export module's record

struct HostExportRecord {
  HostTestAbortProc abortProc;
  HostProgressProc progressProc;
  std::int32_t maxData;  // at most this many bytes per delivered rectangle

  std::int16_t imageMode;
  std::int16_t imageHeight;
  std::int16_t imageWidth;
  std::int16_t planes;
  HostFixed imageHRes;
  HostFixed imageVRes;

  // Written by the plug-in before returning from Start and Continue: the rows it wants
  // next (all zero when it wants no more); delivered by the host in data and rowBytes.
  HostRect16 theRect;
  std::int16_t loPlane;
  std::int16_t hiPlane;
  void* data;
  std::int32_t rowBytes;

  std::uint8_t* documentName;  // length-prefixed, NUL after the last character
  HostBool dirty;              // the plug-in clears it once the document is saved
  void* platformData;          // HostPlatformData*

  HostBufferProcs* bufferProcs;
  HostHandleProcs* handleProcs;
  HostDescriptorParameters* descriptorParameters;
};

// ---------------------------------------------------------------------------------------
// The entry point of both module kinds, exported by name.

// record: HostFormatRecord*, HostExportRecord* or, for selector 0, HostAboutRecord*.
// data: the plug-in's data word, 0 at first. result: 0 success, negative an error the host
// reports, positive an error the plug-in has already reported.
typedef void(OV_CDECL* HostEntryPoint)(std::int16_t selector, void* record, HostDataWord* data,
                                       std::int16_t* result);
#define OV_HOST_ENTRY_NAME "ENTRYPOINT"

#if defined(__i386__) || defined(_M_IX86)
// The 32-bit layouts the host relies on.
static_assert(sizeof(HostHandle) == 4, "host handles are 4 bytes on 32-bit Windows");
static_assert(sizeof(HostDataWord) == 4, "the data word is 4 bytes on 32-bit Windows");
static_assert(sizeof(HostRect16) == 8, "");
#endif
