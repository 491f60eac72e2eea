	.text
	.globl calc_fast
calc_fast:
	movl %edi, %eax
	addll %esi, %eax
	ret
