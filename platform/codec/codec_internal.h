// Shared by the decoders of the codec folder.
#pragma once
#include <cstddef>
#include <string>
#include "platform/image_codec.h"

// True when a picture of width x height fits the decode limit.
bool ImageSizeAllowed(size_t width, size_t height);
// Sizes out for width x height with frames frames of zeroed pixels; false when memory runs out.
bool AllocFrames(DecodedImage& out, int width, int height, size_t frames);

bool DecodePng(const BYTE* data, size_t size, DecodedImage& out, std::string& error);
bool DecodeJpeg(const BYTE* data, size_t size, DecodedImage& out, std::string& error);
bool DecodeGif(const BYTE* data, size_t size, DecodedImage& out, ImageFrames which, std::string& error);
