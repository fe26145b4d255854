# Build time: precompiled headers and unity batches, applied to every target
# without the folders' own CMakeLists.txt doing anything.

# ---- precompiled headers
# The library precompiles the standard headers nearly every source includes.
# Test programs share a precompiled GoogleTest, made by kx_test_pch (an
# executable, so that its code-model flags match those of the test programs).
set(kx_std_pch_headers <algorithm> <atomic> <cmath> <cstdint> <cstring> <deque> <map>
    <memory> <mutex> <string> <string_view> <utility> <vector>)

# Test code assigns objects to themselves, takes typeid of dereferenced
# smart pointers and passes null formats on purpose; clang warns of all three.
# g++ 12's bounds warnings misfire on std::string code inlined from the
# precompiled header; the sanitizer build checks test code's bounds as it runs.
set(kx_test_warning_options
    "$<$<CXX_COMPILER_ID:Clang>:-Wno-self-assign-overloaded;-Wno-potentially-evaluated-expression;-Wno-format-security>"
    "$<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow>"
    # Test code itself gains nothing from -O2 and compiles far faster at -O1;
    # the toolkit it tests keeps the build type's optimisation.
    "$<$<NOT:$<CONFIG:Debug>>:-O1>")

# Test programs of the chemistry folders share a second one that also holds
# the toolkit headers most of their files include (molecules, streams, the
# reader dispatch, errors), parsed once there rather than in every test batch;
# programs elsewhere would only pay for loading it.
set(kx_test_chem_pch_headers "")
foreach(h system/error_handler.h system/tag_registry.h chem/molecule/mol_factory.h chem/molecule/graph_mol.h
          chem/molecule/mc_mol.h chem/streams/mol_stream.h chem/streams/format_table.h
          chem/dispatch/read_dispatch.h chem/biopolymer/residue.h)
  list(APPEND kx_test_chem_pch_headers ${PROJECT_SOURCE_DIR}/src/${h})
endforeach()
list(APPEND kx_test_chem_pch_headers ${PROJECT_SOURCE_DIR}/tests/support/test_support.h)

if(KX_PCH)
  target_precompile_headers(kxtoolkit PRIVATE ${kx_std_pch_headers})
  foreach(pch kx_test_pch kx_test_chem_pch)
    add_executable(${pch} ${PROJECT_SOURCE_DIR}/tests/support/test_pch.cpp)
    target_link_libraries(${pch} PRIVATE kxtoolkit kx_test_support GTest::gtest_main)
    target_compile_options(${pch} PRIVATE ${kx_test_warning_options})
  endforeach()
  target_precompile_headers(kx_test_pch PRIVATE <gtest/gtest.h> ${kx_std_pch_headers})
  target_precompile_headers(kx_test_chem_pch PRIVATE <gtest/gtest.h> ${kx_std_pch_headers} ${kx_test_chem_pch_headers})
endif()

# Fuzz harnesses are alone in their programs, so no unity batch can share their
# headers: one precompiled header, made with the harnesses' own flags by
# kx_fuzz_pch, holds the standard and toolkit headers most of them include.
if(KX_PCH)
  add_library(kx_fuzz_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/fuzz_pch.cpp)
  target_link_libraries(kx_fuzz_pch PRIVATE kxtoolkit)
  target_precompile_headers(kx_fuzz_pch PRIVATE ${kx_std_pch_headers} <cstddef> <cstdlib>
      ${PROJECT_SOURCE_DIR}/src/system/error_handler.h ${PROJECT_SOURCE_DIR}/src/chem/molecule/mol_factory.h
      ${PROJECT_SOURCE_DIR}/src/chem/molecule/mc_mol.h ${PROJECT_SOURCE_DIR}/src/chem/streams/mol_stream.h
      ${PROJECT_SOURCE_DIR}/src/chem/streams/format_table.h)
  if(KX_FUZZ)
    target_compile_options(kx_fuzz_pch PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endif()

function(kx_setup_fuzz_object target)
  if(KX_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(KX_PCH)
    target_precompile_headers(${target} REUSE_FROM kx_fuzz_pch)
  endif()
endfunction()

function(kx_setup_test_program target)
  set_target_properties(${target} PROPERTIES KX_TEST_PROGRAM TRUE)
  target_compile_options(${target} PRIVATE ${kx_test_warning_options})
  if(KX_PCH)
    set(chem_dir ${PROJECT_SOURCE_DIR}/src/chem)
    cmake_path(IS_PREFIX chem_dir ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE in_chem)
    if(in_chem)
      target_precompile_headers(${target} REUSE_FROM kx_test_chem_pch)
    else()
      target_precompile_headers(${target} REUSE_FROM kx_test_pch)
    endif()
  endif()
endfunction()

# ---- unity batches
# Every target's C and C++ sources are grouped by folder and compiled
# KX_UNITY_BATCH at a time; a batch never mixes folders, so names private to
# one folder's files meet only names of the same folder.  A source marked in
# its folder's CMakeLists.txt with
#   set_source_files_properties(a.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# is compiled on its own (the mark is carried to every target using it).
# Test programs are batched too (KX_UNITY_TESTS): most of a test file's compile
# time goes to the toolkit headers it shares with the files beside it, and
# batching them roughly halves the test programs' share of a build.  So helpers
# in a test file's anonymous namespace need names not used by another test file
# of the same program (set KX_UNITY_TESTS=OFF to edit one test file with quick
# rebuilds).

function(kx_collect_directories dir out)
  set(all ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kx_collect_directories(${sub} more)
    list(APPEND all ${more})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(kx_unity_batches_for target known_dirs)
  get_target_property(type ${target} TYPE)
  get_target_property(test_program ${target} KX_TEST_PROGRAM)
  if(test_program AND NOT KX_UNITY_TESTS)
    return()
  endif()
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(target_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  if(NOT sources)
    return()
  endif()
  set(folders "")
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(c|cc|cpp|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${target_dir} NORMALIZE OUTPUT_VARIABLE abs)
    cmake_path(GET abs PARENT_PATH folder)
    # Marks set in the source's own folder or where the target is made.
    set(skip OFF)
    foreach(scope ${folder} ${target_dir})
      if(scope IN_LIST known_dirs)
        get_property(mark SOURCE ${abs} DIRECTORY ${scope} PROPERTY SKIP_UNITY_BUILD_INCLUSION)
        if(mark)
          set(skip ON)
        endif()
      endif()
    endforeach()
    if(skip)
      set_source_files_properties(${abs} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
      set(files_${key} "")
      file(RELATIVE_PATH rel_${key} ${PROJECT_SOURCE_DIR} ${folder})
    endif()
    list(APPEND files_${key} ${abs})
  endforeach()
  set(any OFF)
  foreach(key IN LISTS folders)
    list(LENGTH files_${key} n)
    if(n LESS 2)
      continue()
    endif()
    # Even batches: ceil(n / KX_UNITY_BATCH) of them.
    math(EXPR batches "(${n} + ${KX_UNITY_BATCH} - 1) / ${KX_UNITY_BATCH}")
    math(EXPR per "(${n} + ${batches} - 1) / ${batches}")
    string(MAKE_C_IDENTIFIER "${rel_${key}}" group)
    set(i 0)
    foreach(f IN LISTS files_${key})
      math(EXPR b "${i} / ${per}")
      set_source_files_properties(${f} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${group}_${b}")
      math(EXPR i "${i} + 1")
    endforeach()
    set(any ON)
  endforeach()
  if(any)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
endfunction()

function(kx_apply_unity_batches)
  if(NOT KX_UNITY)
    return()
  endif()
  kx_collect_directories(${PROJECT_SOURCE_DIR} dirs)
  foreach(dir IN LISTS dirs)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      kx_unity_batches_for(${t} "${dirs}")
    endforeach()
  endforeach()
endfunction()
