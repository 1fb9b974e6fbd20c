// platform/GL.h: OpenGL rendering contexts in the shape of WGL, on EGL (Mesa).
//
// One EGL display per process: the surfaceless platform (no screen is needed), with one
// frame-buffer configuration (RGBA 8 bits each, 8 stencil bits, pbuffer surfaces, desktop
// OpenGL) shared by every context, so any context can be made current on any window.
// When windows are shown on an X11 display (Display.h) the EGL display is that display's
// instead, with a configuration of the screen's default visual (RGB 8 bits each, 8
// stencil bits, window and pbuffer surfaces): a window that has an X11 window draws into
// an EGL window surface, which SwapBuffers also shows; other windows get pbuffers.
// Contexts are compatibility-profile OpenGL contexts. Each window that a context is made
// current on gets an off-screen pbuffer of its client size (made again when the size
// changes); a device context with no window (0) makes the context current without a
// surface. SwapBuffers publishes the window's frame, which ReadWindowFrame reads back.
//
// Sharing: EGL shares objects only when a context is made, so wglShareLists makes the
// second context again, sharing with the first; it fails with kErrBusy once the second
// context has been made current (it may already hold objects of its own).
//
// Errors: failures set the thread's last error: kErrInvalidHandle for a device context or
// rendering context that names nothing, kErrNotSupported when EGL or OpenGL is missing,
// kErrBusy as above.
// Threads: any thread; a context is current on one thread at a time (EGL's rule).
// Locks: one mutex of this file guards the display, the contexts and the window surfaces;
// EGL is called with it held only to make and destroy contexts and surfaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Paint.h"
#include "platform/Windows.h"

namespace kvplat {

/// A rendering context (null is none).
struct GLContextRecord;
using GLRenderingContext = GLContextRecord*;

/// wglCreateContext: a new context for the device context's pixel format (the one
/// configuration). Null on failure.
GLRenderingContext wglCreateContext(DeviceContext dc) noexcept;
/// wglShareLists: second shares textures, buffers and programs with first (see above).
bool wglShareLists(GLRenderingContext first, GLRenderingContext second) noexcept;
/// wglMakeCurrent: makes rc current on the calling thread, drawing into dc's window; a
/// null rc releases the thread's current context.
bool wglMakeCurrent(DeviceContext dc, GLRenderingContext rc) noexcept;
/// wglDeleteContext: releases the context; it is destroyed once no thread has it current.
bool wglDeleteContext(GLRenderingContext rc) noexcept;
/// wglGetCurrentContext: the calling thread's current context, or null.
GLRenderingContext wglGetCurrentContext() noexcept;
/// wglGetCurrentDC: the device context the current context draws into (0 for none).
DeviceContext wglGetCurrentDC() noexcept;
/// wglGetProcAddress: an OpenGL entry point by name, or null.
void* wglGetProcAddress(const char* name) noexcept;

/// SwapBuffers: publishes the frame drawn into dc's window by the current context.
bool SwapBuffers(DeviceContext dc) noexcept;

/// ReadWindowFrame: the window's last published frame, RGBA rows from the top; false when
/// the window has none.
bool ReadWindowFrame(WindowHandle window, std::vector<uint8_t>& rgba, int& width, int& height);

/// IsGLAvailable: an EGL display with an OpenGL configuration could be opened.
bool IsGLAvailable() noexcept;

}  // namespace kvplat

/// kvplat_ReadTopLevelWindowFrame: for a host program that loaded the platform layer with
/// a module (it finds this with dlsym): the last published frame of the top-level window
/// whose text is title, or of the first of its descendants that has one. With rgba null
/// or capacity too small only the size is given. Results: 0 the frame copied (RGBA rows
/// from the top, width * height * 4 bytes); -1 a null argument; -2 no top-level window
/// has that text; -3 the window has no frame yet; -4 capacity is too small.
extern "C" int kvplat_ReadTopLevelWindowFrame(const char* title, uint8_t* rgba, size_t capacity, int32_t* width,
                                              int32_t* height) noexcept;
