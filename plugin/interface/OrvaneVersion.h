#pragma once

// The build sets ORVANE_VERSION from the version of the root CMake project (cmake/OrvaneCore.cmake).
#ifndef ORVANE_VERSION
#error "ORVANE_VERSION is not defined: build through the project's CMake files"
#endif

/** The plug-in's version, "major.minor.patch", as the host, the About window and the banner show it. */
inline constexpr const char* orvaneVersion = ORVANE_VERSION;
