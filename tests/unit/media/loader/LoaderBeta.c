/* Exports the same name as the alpha library with another value. */

int lumora_test_answer(void) {
    return 7;
}
