/* Loaded by name in the loader tests. Plain C, so nothing keeps it resident after the last dlclose. */

int lumora_test_answer(void) {
    return 42;
}

/* State inside the module tells whether two handles reach the same loaded copy. */
int lumora_test_next(void) {
    static int counter = 0;
    return ++counter;
}
