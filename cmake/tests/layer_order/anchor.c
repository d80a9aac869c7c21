/* Defines one function that takes no arguments and returns zero. */
int layer_order_anchor(void) { return 0; }
