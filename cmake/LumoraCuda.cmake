# The CUDA backend of the GPU layer is built when nvcc is found; without it the CPU backend stands alone.
# Sets LUMORA_GPU_CUDA_ENABLED.
option(LUMORA_GPU_CUDA "Build the CUDA backend of the GPU layer when nvcc is found" ON)

set(LUMORA_GPU_CUDA_ENABLED OFF)
if(LUMORA_GPU_CUDA)
    include(CheckLanguage)
    # The toolkit's usual home, for shells that do not have it on PATH.
    find_program(LUMORA_NVCC nvcc)
    if(NOT LUMORA_NVCC AND NOT DEFINED ENV{CUDACXX} AND EXISTS /usr/local/cuda/bin/nvcc)
        set(ENV{CUDACXX} /usr/local/cuda/bin/nvcc)
    endif()
    check_language(CUDA)
    if(CMAKE_CUDA_COMPILER)
        if(NOT DEFINED CMAKE_CUDA_ARCHITECTURES)
            # Turing, Ampere and Ada cards; PTX of each lets newer ones compile at load.
            set(CMAKE_CUDA_ARCHITECTURES 75 86 89)
        endif()
        enable_language(CUDA)
        find_package(CUDAToolkit REQUIRED)
        # CMake 3.25 does not know how nvcc takes C++20 and would otherwise carry CXX_STANDARD over and
        # refuse; so the standard is not required here and asked of nvcc directly.
        set(CMAKE_CUDA_STANDARD 20)
        set(CMAKE_CUDA_STANDARD_REQUIRED OFF)
        string(APPEND CMAKE_CUDA_FLAGS " -std=c++20")
        if(CCACHE_PROGRAM)
            set(CMAKE_CUDA_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
        endif()
        set(LUMORA_GPU_CUDA_ENABLED ON)
        message(STATUS "GPU layer: CUDA backend with ${CMAKE_CUDA_COMPILER} (CUDA ${CMAKE_CUDA_COMPILER_VERSION})")
    else()
        message(STATUS "GPU layer: nvcc not found, CPU backend only")
    endif()
else()
    message(STATUS "GPU layer: CUDA backend switched off, CPU backend only")
endif()
