// The one source of a test precompiled header's owner (cmake/LumoraTestPch.cmake): the header is what it
// builds, this object is never linked.
