/* Imports a function that no library defines: loading it must fail as a whole. */

int lumora_test_not_defined_anywhere(void);

int lumora_test_answer(void) {
    return lumora_test_not_defined_anywhere();
}
