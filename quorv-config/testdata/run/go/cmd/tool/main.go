// tool
	package main
