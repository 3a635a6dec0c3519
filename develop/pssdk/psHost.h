// The SDK's object for the computer's own files; pictures are collected
// through it. The local file system needs no state.
#pragma once

class psHost {
 public:
  psHost() = default;
};
