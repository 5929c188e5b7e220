// The product window's entry point for windows that show a product without a list: the
// drill-down of transaction entry and the product enquiry open one product in it.
#pragma once

class CSelection;

// Runs the product window modally on the selection with the product's code locked; true
// when the window was accepted.
bool DoProductOrResForm(CSelection* selection);
