#pragma once
// Every OpenMesh header the program uses, included with OpenMesh's own assertions switched off.
//
// The program keeps its assertions on in every build, but OpenMesh asserts on every element access
// that the property's type name matches, a string comparison that made every mesh loop three to eight
// times slower. Only the library's checks are dropped: assert is active again after this header.
// Include OpenMesh through this header only, so every file sees the library the same way.

#ifdef NDEBUG
#define MORVANE_NDEBUG_WAS_DEFINED
#else
#define NDEBUG
#endif
#include <cassert>

#include <OpenMesh/Core/IO/IOManager.hh>
#include <OpenMesh/Core/IO/MeshIO.hh>
#include <OpenMesh/Core/IO/Options.hh>
#include <OpenMesh/Core/IO/exporter/ExporterT.hh>
#include <OpenMesh/Core/IO/importer/ImporterT.hh>
#include <OpenMesh/Core/Mesh/Handles.hh>
#include <OpenMesh/Core/Mesh/Traits.hh>
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Core/System/omstream.hh>

#ifdef MORVANE_NDEBUG_WAS_DEFINED
#undef MORVANE_NDEBUG_WAS_DEFINED
#else
#undef NDEBUG
#endif
#include <cassert>
