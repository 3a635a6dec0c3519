// The heap of stb_image: the C heap, except that one large block (a
// picture's pixels) is kept when freed and handed out again, so that
// decoding picture after picture does not fault fresh pages in each time.
#pragma once

#include <cstddef>

void* StbAllocate(size_t size);
void* StbReallocate(void* block, size_t size);
void StbRelease(void* block);

// For every unit that builds stb_image's implementation.
#define STBI_MALLOC(size) StbAllocate(size)
#define STBI_REALLOC(block, size) StbReallocate(block, size)
#define STBI_FREE(block) StbRelease(block)
