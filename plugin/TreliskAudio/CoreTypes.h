/*
 * The few value types that the audio server and a plug-in hand each other: UTF-8 strings (a new
 * string belongs to whoever receives it, who frees it with CFRelease) and UUIDs held as 16 bytes.
 * Everything is inline so that the server and the plug-in share no library: both sides allocate
 * and free through the same process-wide malloc.
 */
#ifndef TRELISK_AUDIO_CORE_TYPES_H
#define TRELISK_AUDIO_CORE_TYPES_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t UInt8;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef float Float32;
typedef double Float64;
typedef uint8_t Boolean;
typedef SInt32 OSStatus;
typedef SInt32 HRESULT;
typedef UInt32 ULONG;

/* Allocators are accepted for the shape of the calls and ignored: there is one heap. */
typedef const struct CFAllocatorObject* CFAllocatorRef;
typedef const struct CFDictionaryObject* CFDictionaryRef;
typedef const void* CFTypeRef;

typedef struct CFUUIDBytes {
    UInt8 bytes[16];
} CFUUIDBytes;
typedef CFUUIDBytes REFIID;
typedef const CFUUIDBytes* CFUUIDRef;

static inline Boolean CFUUIDBytesEqual(CFUUIDBytes a, CFUUIDBytes b) {
    return memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

typedef UInt32 CFStringEncoding;
enum { kCFStringEncodingUTF8 = 0x08000100 };

struct CFStringObject {
    size_t length; /* in bytes, without the terminating NUL */
    /* the bytes follow in the same allocation */
};
typedef const struct CFStringObject* CFStringRef;

static inline const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding) {
    (void)encoding;
    return string ? (const char*)(string + 1) : NULL;
}

/* Only UTF-8 is supported; any other encoding, a null text or a failed allocation give NULL. */
static inline CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text,
                                                    CFStringEncoding encoding) {
    (void)allocator;
    if (text == NULL || encoding != kCFStringEncodingUTF8) {
        return NULL;
    }
    size_t length = strlen(text);
    struct CFStringObject* string = (struct CFStringObject*)malloc(sizeof(struct CFStringObject) + length + 1);
    if (string == NULL) {
        return NULL;
    }
    string->length = length;
    memcpy((char*)(string + 1), text, length + 1);
    return string;
}

/* Strings are never shared, so the one release frees. */
static inline void CFRelease(CFTypeRef object) { free((void*)object); }

#ifdef __cplusplus
}
#endif

#endif
