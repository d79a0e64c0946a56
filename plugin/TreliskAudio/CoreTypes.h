/*
 * The few object types that the audio server and a plug-in hand each other: counted UTF-8
 * strings (owned by whoever receives a new one, freed by the last CFRelease) and UUIDs held as
 * 16 bytes. Everything is inline so that the server and the plug-in need no shared library:
 * both sides allocate and free through the same process-wide malloc.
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
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFDictionary* CFDictionaryRef;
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

typedef long CFComparisonResult;
enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };
typedef UInt32 CFStringCompareFlags;

struct __CFString {
    UInt32 retainCount;
    UInt32 length; /* in bytes, without the terminating NUL */
    /* the bytes follow the header in the same allocation */
};
typedef const struct __CFString* CFStringRef;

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
    if (length > UINT32_MAX - 1) {
        return NULL;
    }
    struct __CFString* string = (struct __CFString*)malloc(sizeof(struct __CFString) + length + 1);
    if (string == NULL) {
        return NULL;
    }
    string->retainCount = 1;
    string->length = (UInt32)length;
    memcpy((char*)(string + 1), text, length + 1);
    return string;
}

/* Byte-wise order of the UTF-8 texts, which is the order of their code points. */
static inline CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b,
                                                 CFStringCompareFlags options) {
    (void)options;
    UInt32 shorter = a->length < b->length ? a->length : b->length;
    int order = memcmp(a + 1, b + 1, shorter);
    if (order == 0) {
        order = (a->length > b->length) - (a->length < b->length);
    }
    return order < 0 ? kCFCompareLessThan : order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

static inline void CFRelease(CFTypeRef object) {
    struct __CFString* string = (struct __CFString*)object;
    if (__atomic_sub_fetch(&string->retainCount, 1, __ATOMIC_ACQ_REL) == 0) {
        free(string);
    }
}

#ifdef __cplusplus
}
#endif

#endif
