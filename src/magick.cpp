// SPDX-License-Identifier: BSD-2-Clause
#include "magick.h"

#include "image.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdlib>
#include <string>

bool reader_policy_in_force = false;

// Only denials: a policy of ours never grants what the system's own policy refuses.
// The largest single allocation also caps what a decoder allocates for a chunk of the
// length a file claims (a 295-byte PNG once made the PNG decoder zero 1.9 GB). Its
// pattern names it alone: without one it also answered "may links be followed?" with no.
static std::string security_policy()
{
    std::string readers;
    for (const char *refused : refused_readers)
        readers += std::string(readers.empty() ? "" : ",") + refused;
    return "<policymap>"
           "<policy domain=\"coder\" rights=\"none\" pattern=\"{" +
           readers +
           "}\"/>"
           "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>"
           "<policy domain=\"system\" name=\"max-memory-request\" pattern=\"max-memory-request\" "
           "value=\"256MiB\"/>"
           "</policymap>";
}

// Enough for a photo to be decoded in memory; a decompression bomb fails fast
// instead of swapping, and one run stays under about 1 GiB resident.
static const struct {
    ResourceType type;
    MagickSizeType limit;
} resource_limits[] = {
    {WidthResource, 65535},  // the widest a terminal can be: more is never needed
    {HeightResource, 65535},
    {MemoryResource, MagickSizeType{256} << 20},
    {MapResource, MagickSizeType{512} << 20},
    {DiskResource, MagickSizeType{1} << 30},
};

static bool apply_security_policy()
{
    ExceptionInfo *exception = AcquireExceptionInfo();
    bool ok = SetMagickSecurityPolicy(security_policy().c_str(), exception) == MagickTrue &&
              exception->severity == UndefinedException;
    DestroyExceptionInfo(exception);
    return ok;
}

static bool tighten_limits()
{
    for (const auto &resource : resource_limits) {
        MagickSizeType current = GetMagickResourceLimit(resource.type);
        MagickSizeType wanted = current < resource.limit ? current : resource.limit;
        if (SetMagickResourceLimit(resource.type, wanted) == MagickFalse ||
            GetMagickResourceLimit(resource.type) > wanted)
            return false;
    }
    return true;
}

void keep_freed_memory()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the most glibc takes
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

bool start_image_library()
{
    keep_freed_memory();
    MagickWandGenesis();
    std::atexit(MagickWandTerminus);
    // Some builds refuse a policy of ours on top of the system's (Debian's 6.9.11 in some
    // updates); the checks by name and format then stand alone. The policy goes first:
    // loading it resets the limits to the policy's own.
    reader_policy_in_force = apply_security_policy();
    return tighten_limits();
}
