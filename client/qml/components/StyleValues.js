.pragma library

// Colours of the Style singleton, also read by the shared scripts (which cannot see the singleton).
var mainbg = "#061c2e"
var controlsBg = "#182f45"
var mainaccent = "#ddea42"
var textcolor = "white"
var acceptColor = "#4CAF50"
var warningColor = "#FFC107"
var errorColor = "#F44336"
