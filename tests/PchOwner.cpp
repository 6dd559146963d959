// The one source of a precompiled header's owner (cmake/LumoraPch.cmake): the header is what it
// builds, this object is never linked.
