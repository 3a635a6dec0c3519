// The SDK's exception: a 32-bit code, the source file and line that raised it.
// Code layout: bit 31 specific/generic, bits 24-30 component, bits 0-15 error.
#pragma once

#include <cstdint>

class psCException {
 public:
  enum Component : uint32_t {
    Client = 1,
    LLSDK = 2,
    HLSDK = 3,
    PropertyParsing = 4,
    ViewDevelopment = 5,
    ViewDecoding = 6,
    ColorMapping = 7,
    PictureCollection = 8,
    Setup = 9,
  };
  enum Error : uint32_t {
    Cancelled = 0x05,
    PropertiesUnavailable = 0x50,
    InvalidIndex = 0x63,
  };

  static constexpr uint32_t MakeCode(uint32_t component, uint32_t error) {
    return ((component & 0x7F) << 24) | (error & 0xFFFF);
  }

  explicit psCException(uint32_t code, const char* file = nullptr, uint32_t line = 0)
      : code_(code), file_(file), line_(line) {}
  virtual ~psCException() = default;

  uint32_t Code() const { return code_; }
  uint32_t Component() const { return (code_ >> 24) & 0x7F; }
  uint32_t ErrorNumber() const { return code_ & 0xFFFF; }
  const char* File() const { return file_; }
  uint32_t Line() const { return line_; }

 private:
  uint32_t code_;
  const char* file_;
  uint32_t line_;
};

// Codes the plug-in relies on.
constexpr uint32_t kPsInvalidIndex =
    psCException::MakeCode(psCException::HLSDK, psCException::InvalidIndex);  // 0x3000063
constexpr uint32_t kPsPropertiesUnavailable =
    psCException::MakeCode(psCException::HLSDK, psCException::PropertiesUnavailable);  // 0x3000050
// Our own codes: a malformed CIFF container, a picture without a usable view,
// a development that failed, and the generic code for foreign exceptions.
constexpr uint32_t kPsBadCiff =
    psCException::MakeCode(psCException::PropertyParsing, 0x21);  // 0x4000021
constexpr uint32_t kPsNoView =
    psCException::MakeCode(psCException::ViewDecoding, 0x22);  // 0x6000022
constexpr uint32_t kPsDevelopFailed =
    psCException::MakeCode(psCException::ViewDevelopment, 0x23);  // 0x5000023
constexpr uint32_t kPsStreamFailed =
    psCException::MakeCode(psCException::LLSDK, 0x24);  // 0x2000024
constexpr uint32_t kPsGeneric =
    0x80000000u | psCException::MakeCode(psCException::HLSDK, 0x01);  // 0x83000001
constexpr uint32_t kPsCancelled =
    psCException::MakeCode(psCException::Client, psCException::Cancelled);  // 0x1000005
